import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Dropdown } from './Dropdown';
import type { DropdownOption } from './Dropdown';

const OPTIONS: DropdownOption<number>[] = [
  { value: 1, label: '1 minute', icon: '⏱' },
  { value: 3, label: '3 minutes', icon: '⏱', description: 'A few breaths' },
  { value: 5, label: '5 minutes', icon: '⏱' },
];

function Harness({ initial = null as number | null, onChange = (_: number) => {} }) {
  const [value, setValue] = useState<number | null>(initial);
  return (
    <div>
      <span id="question">How long?</span>
      <Dropdown
        options={OPTIONS}
        value={value}
        labelledBy="question"
        onChange={(v) => {
          setValue(v);
          onChange(v);
        }}
      />
      <p>outside</p>
    </div>
  );
}

afterEach(cleanup);

describe('Dropdown', () => {
  it('shows "Select..." until something is chosen, then the chosen label', () => {
    const onChange = vi.fn();
    render(<Harness onChange={onChange} />);
    const trigger = screen.getByRole('button', { name: 'How long? Select...' });
    expect(trigger.getAttribute('aria-haspopup')).toBe('listbox');
    expect(trigger.getAttribute('aria-expanded')).toBe('false');
    expect(screen.queryByRole('listbox')).toBeNull();

    fireEvent.click(trigger);
    expect(trigger.getAttribute('aria-expanded')).toBe('true');
    expect(screen.getAllByRole('option').map((o) => o.getAttribute('aria-selected'))).toEqual(['false', 'false', 'false']);

    fireEvent.click(screen.getByRole('option', { name: '5 minutes' }));
    expect(onChange).toHaveBeenCalledWith(5);
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(screen.getByRole('button', { name: 'How long? 5 minutes' })).toBeTruthy();
  });

  it('marks the chosen option and shows descriptions', () => {
    render(<Harness initial={3} />);
    fireEvent.click(screen.getByRole('button', { name: 'How long? 3 minutes' }));
    const chosen = screen.getByRole('option', { name: '3 minutes', description: 'A few breaths' });
    expect(chosen.getAttribute('aria-selected')).toBe('true');
    expect(chosen.textContent).toContain('✓');
    expect(screen.getByRole('option', { name: '1 minute' }).textContent).not.toContain('✓');
  });

  it.each([
    ['a mouse-down outside', () => fireEvent.mouseDown(screen.getByText('outside'))],
    ['Escape', () => fireEvent.keyDown(screen.getByRole('option', { name: '1 minute' }), { key: 'Escape' })],
  ])('closes without a choice on %s', (_, act) => {
    const onChange = vi.fn();
    render(<Harness initial={1} onChange={onChange} />);
    fireEvent.click(screen.getByRole('button', { name: 'How long? 1 minute' }));
    act();
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(onChange).not.toHaveBeenCalled();
  });

  it('stays open on a mouse-down inside its list', () => {
    render(<Harness />);
    fireEvent.click(screen.getByRole('button', { name: 'How long? Select...' }));
    fireEvent.mouseDown(screen.getByRole('option', { name: '3 minutes' }));
    expect(screen.getByRole('listbox')).toBeTruthy();
  });

  it('focuses the chosen option on opening and moves with the arrow keys', () => {
    render(<Harness initial={3} />);
    fireEvent.click(screen.getByRole('button', { name: 'How long? 3 minutes' }));
    expect(document.activeElement).toBe(screen.getByRole('option', { name: '3 minutes' }));
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowDown' });
    expect(document.activeElement).toBe(screen.getByRole('option', { name: '5 minutes' }));
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowDown' });
    expect(document.activeElement).toBe(screen.getByRole('option', { name: '1 minute' }));
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'How long? 3 minutes' }));
  });
});
