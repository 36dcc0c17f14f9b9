// Timings of the cashier's screen, not tests: nothing here fails on a slow
// machine. Build first, then `npx vitest run --config e2e/bench/vitest.config.ts`.
import { fileURLToPath, URL } from 'node:url'
import { defineConfig } from 'vitest/config'

export default defineConfig({
  root: fileURLToPath(new URL('../..', import.meta.url)),
  test: {
    include: ['e2e/bench/**/*.bench.ts'],
    environment: 'node',
    pool: 'forks',
    poolOptions: { forks: { singleFork: true } },
    testTimeout: 300_000,
    hookTimeout: 60_000,
  },
})
