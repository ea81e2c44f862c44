// The animation-object count (animation_objects.spec.ts): the page heap soak's browser and
// settings (Debian's Chromium against quorvin-testbridge, with the browser journeys' fixture),
// its own test and output folder. Not part of `make test`; run it with
// bench/animation_objects.sh.
import heapSoak from '../heap_soak/playwright.config';

export default {
  ...heapSoak,
  testMatch: 'animation_objects.spec.ts',
  outputDir: '../../out/animation_objects/test-results',
};
