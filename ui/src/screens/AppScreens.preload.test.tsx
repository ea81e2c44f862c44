import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { App } from '../App';
import type { IdleScheduler } from './deferred_screen';
import { CALIBRATION, QUIET_START, quietConsoleForEachTest, scriptedNative as scripted } from './testing/scripted_native';

// In a file of its own: the screens' chunks, once loaded, stay loaded for the rest of a file.

quietConsoleForEachTest();

describe('the screens loaded after the first one', () => {
  it('are loaded in an idle slot after the first screen, so the setup wizard draws in the render that opens it', async () => {
    const slots: Array<() => void> = [];
    const idle: IdleScheduler = { whenIdle: (task) => (slots.push(task), () => slots.splice(slots.indexOf(task) >>> 0, 1)) };
    const native = scripted({ ...QUIET_START, load_calibration: () => CALIBRATION, get_system_apps: () => [], get_system_browsers: () => [] });
    render(<App client={native.client} idle={idle} />);
    expect(await screen.findByText('Ready to Work')).toBeTruthy();
    await waitFor(() => expect(slots).toHaveLength(1));

    await act(async () => {
      slots.shift()!();
      await vi.dynamicImportSettled();
    });
    expect(slots).toHaveLength(0);

    // No await between the click and the look: an empty frame would show here as no wizard.
    fireEvent.click(screen.getByRole('button', { name: 'Start Session' }));
    expect(screen.getByText('PREPARE YOUR MIND')).toBeTruthy();
  });
});
