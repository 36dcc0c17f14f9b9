import { describe, expect, it } from 'vitest'
import {
  TOKEN_ALPHABET,
  defaultSettings,
  logoPart,
  newBridgeToken,
  settingsFormParts,
  siteAddressOf,
  taxRateProblem,
  toHostSetting,
} from './settings'

describe('settingsFormParts', () => {
  it('sends every field but the logo, in order, switches as 1/0, absent values and objects left out', () => {
    const record = { ...defaultSettings(), id: 4, extra: null, nested: { a: 1 }, print_session_slip: true }
    expect(settingsFormParts(record)).toEqual([
      ['store_name', ''],
      ['store_address', ''],
      ['store_phone', ''],
      ['tax_rate', '10'],
      ['tax_type', 'exclusive'],
      ['receipt_text', ''],
      ['printer_name', ''],
      ['refresh_interval_sec', '0'],
      ['print_session_slip', '1'],
      ['cash_drawer_enabled', '1'],
      ['bridge_token', ''],
      ['bridge_port', '12348'],
      ['allowed_origins', '*'],
      ['decimal_digits', '0'],
      ['id', '4'],
    ])
  })

  it.each([
    ['a chosen file is sent', 'logos/1.png', true, 'file'],
    ['a removed logo asks the service to drop it', '', false, 'remove'],
    ['an untouched stored logo is kept', 'logos/1.png', false, 'keep'],
  ] as const)('logo: %s', (_, stored, chosen, expected) => {
    expect(logoPart({ receipt_logo: stored }, chosen)).toBe(expected)
  })
})

describe('taxRateProblem', () => {
  it.each([
    ['zero', 0, true],
    ['a decimal', 11.5, true],
    ['a hundred', 100, true],
    ['a decimal text', '7.5', true],
    ['negative', -1, false],
    ['above a hundred', 100.5, false],
    ['empty', '', false],
    ['words', 'sepuluh', false],
  ])('%s', (_, value, valid) => {
    expect(taxRateProblem(value) === '').toBe(valid)
  })
})

describe('toHostSetting', () => {
  it("keeps the host's row id, gives the host's types and drops keys the host does not know", () => {
    const cloudRecord = {
      ...defaultSettings(),
      id: 77,
      store_name: 'Toko',
      tax_rate: '11.5',
      refresh_interval_sec: '30',
      print_session_slip: '1',
      bridge_port: '12400',
      printer_name: null,
      receipt_logo: 'logos/x.png',
      decimal_digits: 2,
    }
    expect(toHostSetting(cloudRecord, 1)).toEqual({
      id: 1,
      store_name: 'Toko',
      store_address: '',
      store_phone: '',
      tax_rate: 11.5,
      tax_type: 'exclusive',
      receipt_text: '',
      printer_name: '',
      refresh_interval_sec: 30,
      print_session_slip: true,
      bridge_token: '',
      bridge_port: 12400,
      allowed_origins: '*',
    })
  })

  it.each([
    ['a record without a token keeps the host\'s', '', 'HOSTTOKEN1234567', 'HOSTTOKEN1234567'],
    ['a record with a token gives it to the host', 'PAGETOKEN1234567', 'HOSTTOKEN1234567', 'PAGETOKEN1234567'],
    ['neither has one', '', '', ''],
  ])('bridge token: %s', (_, recordToken, hostToken, expected) => {
    const record = { ...defaultSettings(), bridge_token: recordToken }
    expect(toHostSetting(record, 1, hostToken).bridge_token).toBe(expected)
  })
})

describe('newBridgeToken', () => {
  it('draws 16 characters of the alphabet from a secure source', () => {
    const token = newBridgeToken()
    expect(token).toMatch(/^[A-Za-z0-9]{16}$/)
  })

  it('draws again for bytes at or above 248 instead of folding them (no modulo bias)', () => {
    // 248..255 would fold onto "A".."H" under a plain modulo.
    const bytes = [248, 255, 0, 61, 62, 247, ...Array(40).fill(1)]
    let at = 0
    const token = newBridgeToken((buffer) => {
      for (let i = 0; i < buffer.length; i++) buffer[i] = bytes[at++] ?? 1
      return buffer
    })
    expect(token).toBe('A9A' + TOKEN_ALPHABET[247 % 62] + 'B'.repeat(12))
  })
})

describe('siteAddressOf', () => {
  it.each([
    ['drops the /api ending', 'https://toko.example/api', 'https://toko.example'],
    ['in any letter case, with trailing slashes', 'https://toko.example/API//', 'https://toko.example'],
  ])('%s', (_, base, expected) => {
    expect(siteAddressOf(base)).toBe(expected)
  })
})
