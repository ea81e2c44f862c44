import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { StoreNotice, STORE_FAULT_TEXTS } from './StoreNotice';

describe('StoreNotice', () => {
  afterEach(cleanup);

  it('says what stopped working, what to do, and the native detail, until dismissed', () => {
    const onDismiss = vi.fn();
    const detail = 'Failed to save calibration: database or disk is full';
    render(<StoreNotice fault={{ kind: 'diskFull', detail }} onDismiss={onDismiss} />);
    const alert = screen.getByRole('alert', { name: 'Quorvin can’t save right now' });
    const description = document.getElementById(alert.getAttribute('aria-describedby') ?? '');
    expect(description?.textContent).toBe(STORE_FAULT_TEXTS.diskFull);
    expect(alert.textContent).toContain(detail);
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(onDismiss).toHaveBeenCalledTimes(1);
  });
});
