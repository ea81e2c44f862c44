import type { ParkingLotEntry } from '../../parking-lot/parking_lot_cache';
import { MAX_PARKING_LOT_ITEMS } from './setup_rules';
import { setupStyles as s } from './setup_styles';

export interface ParkingLotStepProps {
  entries: readonly ParkingLotEntry[];
  selected: readonly string[];
  onToggle(text: string): void;
}

export function ParkingLotStep({ entries, selected, onToggle }: ParkingLotStepProps) {
  return (
    <>
      <h2 style={s.stepTitle}>Select Parking Lot Items</h2>
      <p style={s.stepLead}>
        Choose 1-3 items to work on ({selected.length}/{MAX_PARKING_LOT_ITEMS} selected)
      </p>
      <div style={s.section}>
        {entries.map((entry) => {
          const chosen = selected.includes(entry.text);
          return (
            <button
              key={entry.id}
              type="button"
              aria-pressed={chosen}
              style={s.choice(chosen)}
              onClick={() => onToggle(entry.text)}
            >
              {entry.text}
            </button>
          );
        })}
      </div>
    </>
  );
}
