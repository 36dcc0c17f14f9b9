import { describe, expect, it } from 'vitest'
import { identityComplete, setupComplete, taxRate, type StoreSetupForm } from './storeSetup'

const ready: StoreSetupForm = { store_name: 'Kedai', store_address: 'Jl. A 1', store_phone: '0812', tax_rate: 0 }

describe('identityComplete', () => {
  it.each([
    ['all three filled', {}, true],
    ['phone empty', { store_phone: '' }, false],
    ['name of blanks only', { store_name: '   ' }, false],
    ['address of a line break only', { store_address: '\n' }, false],
  ] as const)('%s', (_, change, expected) => {
    expect(identityComplete({ ...ready, ...change })).toBe(expected)
  })
})

describe('taxRate', () => {
  it.each([
    ['zero', 0, 0],
    ['a half step', 11.5, 11.5],
    ['the top', 100, 100],
    ['an emptied field', '', 0],
    ['typed text', '7.5', 7.5],
    ['above 100', 100.5, null],
    ['negative', -1, null],
    ['not a number', 'abc', null],
  ] as const)('%s', (_, value, expected) => {
    expect(taxRate(value)).toBe(expected)
  })

  it('keeps the wizard unfinished while the rate or the identity is wrong', () => {
    expect(setupComplete(ready)).toBe(true)
    expect(setupComplete({ ...ready, tax_rate: 101 })).toBe(false)
    expect(setupComplete({ ...ready, store_name: ' ' })).toBe(false)
  })
})
