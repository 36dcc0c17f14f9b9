// The browser tests that need the running desktop program, one file per
// script that starts the program and its printer first and passes what the
// file needs in the environment (ctest): bridge-print.test.ts from
// tests/page_print_e2e.py, reports-reprint.test.ts from
// tests/settings_reprint_e2e.py. Not part of `npm test`:
// `vitest run --config e2e/host/vitest.config.ts e2e/host/<file>`.
import { fileURLToPath, URL } from 'node:url'
import { defineConfig } from 'vitest/config'

export default defineConfig({
  root: fileURLToPath(new URL('../..', import.meta.url)),
  test: {
    include: ['e2e/host/**/*.test.ts'],
    environment: 'node',
    pool: 'forks',
    poolOptions: { forks: { singleFork: true } },
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
})
