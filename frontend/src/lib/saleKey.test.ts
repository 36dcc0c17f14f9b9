import { afterEach, describe, expect, it, vi } from 'vitest'
import { newSaleKey } from './saleKey'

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
