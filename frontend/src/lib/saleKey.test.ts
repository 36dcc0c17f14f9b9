import { afterEach, describe, expect, it, vi } from 'vitest'
import { SaleName, newSaleKey } from './saleKey'

const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/

describe('newSaleKey', () => {
  afterEach(() => vi.unstubAllGlobals())

  it('gives a different version-4 UUID each time', () => {
    const keys = new Set(Array.from({ length: 50 }, newSaleKey))
    expect(keys.size).toBe(50)
    for (const key of keys) expect(key).toMatch(UUID_V4)
  })

  it('makes one from random bytes where randomUUID is missing (plain http)', () => {
    const real = globalThis.crypto
    vi.stubGlobal('crypto', { getRandomValues: (bytes: Uint8Array) => real.getRandomValues(bytes) })
    expect(newSaleKey()).toMatch(UUID_V4)
  })
})

describe('SaleName', () => {
  // Steps: b = first product into an empty cart, c = checkout, e = sale ended
  // or cancelled. Each checkout gives [key, time]; the expected names say
  // which checkouts share them (same letter, same value).
  it.each([
    ['a retry of the same sale reuses key and time', 'bcc', ['A1', 'A1']],
    ['the time is fixed by the checkout, not by the first product', 'bc', ['A1']],
    ['the next sale gets a new key and a new time', 'bcecc', ['A1', 'B2', 'B2']],
    ['a cancelled sale and a new cart', 'bcebc', ['A1', 'B2']],
    ['a checkout before any product still names the sale once', 'cc', ['A1', 'A1']],
  ])('%s', (_, steps, expected) => {
    let tick = 0
    const name = new SaleName(() => `2026-12-15T10:00:0${++tick}.000Z`)
    const seen: { key: string; soldAt: string }[] = []
    for (const step of steps) {
      if (step === 'b') name.begin()
      else if (step === 'e') name.end()
      else seen.push(name.checkout())
    }
    const keys: string[] = []
    const times: string[] = []
    const labels = seen.map(({ key, soldAt }) => {
      if (!keys.includes(key)) keys.push(key)
      if (!times.includes(soldAt)) times.push(soldAt)
      return String.fromCharCode(65 + keys.indexOf(key)) + String(times.indexOf(soldAt) + 1)
    })
    expect(labels).toEqual(expected)
    for (const { key, soldAt } of seen) {
      expect(key).toMatch(UUID_V4)
      expect(soldAt).toMatch(/^2026-12-15T10:00:0\d\.000Z$/)
    }
  })
})
