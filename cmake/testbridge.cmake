# The loopback HTTP test bridge (test-only, never installed).
# (Filled in by the test-bridge work.)
