import { describe, expect, it } from 'vitest'
import { receiptLogoAddress } from './logo'

describe('receiptLogoAddress', () => {
  it.each([
    ['no logo', '', ''],
    ['an address', 'https://cdn.example/logo.png', 'https://cdn.example/logo.png'],
    ['a stored path', 'logos/toko.png', 'https://cloud.example/storage/logos/toko.png'],
    ['a stored path with a leading slash', '/logos/toko.png', 'https://cloud.example/storage/logos/toko.png'],
  ])('%s', (_, logo, expected) => {
    expect(receiptLogoAddress(logo, 'https://cloud.example/')).toBe(expected)
  })
})
