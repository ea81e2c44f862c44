import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { accents } from '../../theme/tokens';
import { ProgressRing } from './ProgressRing';

afterEach(() => cleanup());

function css(colour: string): string {
  const probe = document.createElement('span');
  probe.style.color = colour;
  return probe.style.color;
}

const arc = () => screen.getByTestId('progress-ring.arc');

describe('ProgressRing', () => {
  // size 120 → radius 52, circumference 2π·52 ≈ 326.73.
  const C = 2 * Math.PI * 52;

  it.each([
    [0, C, 0],
    [0.5, C / 2, 50],
    [1, 0, 100],
    [0.257, C * 0.743, 26],
    [-0.4, C, 0],
    [1.7, 0, 100],
    [Number.NaN, C, 0],
  ])('progress %s leaves a dash offset of %f and reports %s %', (progress, offset, percent) => {
    render(<ProgressRing progress={progress} label="Configuring" />);
    expect(Number(arc().getAttribute('stroke-dashoffset'))).toBeCloseTo(offset, 3);
    expect(Number(arc().getAttribute('stroke-dasharray'))).toBeCloseTo(C, 3);
    expect(screen.getByRole('progressbar', { name: 'Configuring' }).getAttribute('aria-valuenow')).toBe(String(percent));
  });

  it('fits the circle 8 px inside the given size and starts the arc at the top', () => {
    render(<ProgressRing size={64} progress={0.25} />);
    const circle = arc();
    expect(circle.getAttribute('r')).toBe('24');
    expect(circle.getAttribute('stroke-width')).toBe('4');
    expect(circle.getAttribute('transform')).toBe('rotate(-90 32 32)');
    expect(Number(circle.getAttribute('stroke-dashoffset'))).toBeCloseTo(2 * Math.PI * 24 * 0.75, 3);
  });

  it('draws the pulse-ring variant by default: emerald arc and a faint ring', () => {
    render(<ProgressRing progress={0.3} />);
    expect(arc().getAttribute('stroke')).toBe(accents.emerald.text);
    const pulse = screen.getByTestId('progress-ring.pulse');
    expect(pulse.className).toBe('ring-pulse-out');
    expect(pulse.style.opacity).toBe('0.3');
    expect(screen.queryByTestId('progress-ring.glow')).toBeNull();
  });

  it('draws the glow variant as a blurred disc without an arc', () => {
    render(<ProgressRing variant="glow" color="red" progress={0.6} />);
    expect(screen.queryByTestId('progress-ring.arc')).toBeNull();
    expect(screen.queryByTestId('progress-ring.pulse')).toBeNull();
    const glow = screen.getByTestId('progress-ring.glow');
    expect(glow.style.backgroundColor).toBe(css(accents.red.base));
    expect(glow.style.filter).toContain('blur');
    expect(screen.getByRole('progressbar').getAttribute('aria-valuenow')).toBe('60');
  });

  it.each(['emerald', 'cyan', 'amber', 'red'] as const)('draws the %s arc in its text shade', (color) => {
    render(<ProgressRing color={color} progress={1} />);
    expect(arc().getAttribute('stroke')).toBe(accents[color].text);
  });

  it('centres its content above the ring', () => {
    render(
      <ProgressRing progress={0.5}>
        <span>50%</span>
      </ProgressRing>,
    );
    const holder = screen.getByText('50%').parentElement!;
    expect(holder.style.justifyContent).toBe('center');
    expect(holder.style.alignItems).toBe('center');
    expect(holder).toBe(screen.getByRole('progressbar').lastElementChild);
  });
});
