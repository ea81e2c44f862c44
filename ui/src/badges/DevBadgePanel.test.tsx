import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { RecordingLogger } from '../ports/fake_time';
import { DevBadgePanel } from './DevBadgePanel';
import { getBadgeDefinition } from './catalogue';
import { buildShareText } from './share_text';

function setup() {
  const props = {
    onTrigger: vi.fn(),
    onClose: vi.fn(),
    openExternal: vi.fn(async (_url: string) => {}),
    writeClipboard: vi.fn(async () => {}),
    showAlert: vi.fn(),
    logger: new RecordingLogger(),
  };
  render(<DevBadgePanel {...props} />);
  return props;
}

describe('DevBadgePanel', () => {
  afterEach(cleanup);

  it('lists one category at a time, in the tab order, with the footer count', () => {
    setup();
    expect(screen.getByRole('heading', { name: '🧪 Badge Test Panel' })).toBeTruthy();
    expect(screen.getAllByRole('tab').map((tab) => tab.textContent)).toEqual([
      'milestone', 'streak', 'performance', 'mode', 'shame', 'resilience', 'secret', 'social',
    ]);
    expect(screen.getByText('Total badges: 43 | Category: 9 badges')).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: 'social' }));
    expect(screen.getByRole('tab', { name: 'social' }).getAttribute('aria-selected')).toBe('true');
    expect(screen.getAllByRole('listitem').map((row) => row.getAttribute('aria-label'))).toEqual(['Spread the Word', 'Influencer']);
    expect(screen.getByText('Total badges: 43 | Category: 2 badges')).toBeTruthy();
  });

  it('"🎉 Unlock" hands the badge over', () => {
    const p = setup();
    fireEvent.click(screen.getByRole('tab', { name: 'shame' }));
    fireEvent.click(within(screen.getByRole('listitem', { name: 'The Fall' })).getByRole('button', { name: '🎉 Unlock' }));
    expect(p.onTrigger).toHaveBeenCalledWith(getBadgeDefinition('the_fall'));
  });

  it('shares with the test figures as typed, and previews the X text', async () => {
    const p = setup();
    fireEvent.change(screen.getByLabelText('🔥 Streak:'), { target: { value: '3' } });
    fireEvent.change(screen.getByLabelText('⏱️ Hours:'), { target: { value: '' } });
    const row = within(screen.getByRole('listitem', { name: 'First Blood' }));
    fireEvent.click(row.getByRole('button', { name: 'Share to X' }));
    await act(async () => {});
    const expected = buildShareText(getBadgeDefinition('first_blood')!, { streak: 3, totalSessions: 25, totalHours: 0 });
    expect(new URL(p.openExternal.mock.calls[0][0]).searchParams.get('text')).toBe(expected);

    fireEvent.click(row.getByRole('button', { name: 'Preview' }));
    expect(p.showAlert).toHaveBeenCalledWith(`TWITTER Preview:\n\n${expected}`);
    fireEvent.click(row.getByRole('button', { name: 'Copy text' }));
    await act(async () => {});
    expect(p.writeClipboard).toHaveBeenCalledWith(expected);
  });

  it('starts from 7, 25 and 12 and closes on its cross', () => {
    const p = setup();
    expect((screen.getByLabelText('🔥 Streak:') as HTMLInputElement).value).toBe('7');
    expect((screen.getByLabelText('📊 Sessions:') as HTMLInputElement).value).toBe('25');
    expect((screen.getByLabelText('⏱️ Hours:') as HTMLInputElement).value).toBe('12');
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(p.onClose).toHaveBeenCalledTimes(1);
  });
});
