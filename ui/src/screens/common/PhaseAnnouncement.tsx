import { useEffect, useState } from 'react';

export interface PhaseAnnouncementProps {
  /** Whatever names the phase; the text is spoken again only when this changes. */
  phase: string | number;
  /** What to say, as it reads when the phase begins. */
  text: string;
}

/**
 * A polite live region that a screen reader speaks once per phase of what it describes (a
 * countdown's colour, an offense), not at every redraw: the text is taken up when the phase
 * changes and kept until the next change. It is filled after it appears, since a live region
 * that arrives already holding its text is not read out.
 */
export function PhaseAnnouncement({ phase, text }: PhaseAnnouncementProps) {
  const [spoken, setSpoken] = useState('');
  useEffect(() => {
    setSpoken(text);
    // Only a new phase is news.
  }, [phase]);
  return (
    <div role="status" aria-live="polite" aria-atomic="true" className="visually-hidden">
      {spoken}
    </div>
  );
}
