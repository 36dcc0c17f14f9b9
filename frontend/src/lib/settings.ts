// Rules of the settings screen that need no screen: the held record's
// defaults, its form parts for the cloud service, the record the desktop host
// accepts, the bridge token and the logo's address.
import { toNumber } from './format'

/** The fields the screen edits; numbers may arrive from an input as texts. */
export interface SettingsFields {
  store_name: string
  store_address: string
  store_phone: string
  tax_rate: number | string
  tax_type: string
  receipt_text: string
  printer_name: string
  refresh_interval_sec: number
  print_session_slip: boolean
  cash_drawer_enabled: boolean
  bridge_token: string
  bridge_port: number
  allowed_origins: string
  receipt_logo: string
  decimal_digits: number
}

/** The held record: the cloud's fields, and any others it sends, kept for the save. */
export type SettingsRecord = SettingsFields & Record<string, unknown>

/** A settings record as the service sends it: any fields, any types. */
export type LooseSettings = Record<string, unknown>

export function defaultSettings(): SettingsRecord {
  return {
    store_name: '',
    store_address: '',
    store_phone: '',
    tax_rate: 10,
    tax_type: 'exclusive',
    receipt_text: '',
    printer_name: '',
    refresh_interval_sec: 0,
    print_session_slip: false,
    cash_drawer_enabled: true,
    bridge_token: '',
    bridge_port: 12348,
    allowed_origins: '*',
    receipt_logo: '',
    decimal_digits: 0,
  }
}

/**
 * Text parts of the save, in the record's field order: switches as "1"/"0",
 * absent values and nested objects left out. The logo is not among them; the
 * caller adds it (a file, an empty text to remove it, or nothing to keep it).
 */
export function settingsFormParts(record: LooseSettings): [string, string][] {
  const parts: [string, string][] = []
  for (const [name, value] of Object.entries(record)) {
    if (name === 'receipt_logo' || value === null || value === undefined) continue
    if (typeof value === 'boolean') parts.push([name, value ? '1' : '0'])
    else if (typeof value === 'number' || typeof value === 'string') parts.push([name, String(value)])
  }
  return parts
}

/** What the save does with the stored logo. */
export function logoPart(record: LooseSettings, chosen: boolean): 'file' | 'remove' | 'keep' {
  if (chosen) return 'file'
  return record.receipt_logo === '' ? 'remove' : 'keep'
}

/** The tax rate as the service accepts it: a number from 0 to 100. */
export function taxRateProblem(value: unknown): string {
  const text = typeof value === 'number' ? String(value) : typeof value === 'string' ? value.trim() : ''
  const rate = text === '' ? NaN : Number(text)
  return Number.isFinite(rate) && rate >= 0 && rate <= 100 ? '' : 'Pajak Layanan (%) harus angka 0 sampai 100'
}

function flag(value: unknown): boolean {
  return value === true || value === 1 || value === '1' || value === 'true'
}

function text(value: unknown): string {
  return value === null || value === undefined ? '' : String(value)
}

function whole(value: unknown): number {
  return Math.round(toNumber(value))
}

/**
 * The host's settings row for a saved cloud record. The host decodes strictly
 * (numbers must be numbers, whole numbers whole) and changes only the row
 * whose id it is given, so the row id is the host's own, read from the host.
 * A record without a bridge token keeps the host's: the host would otherwise
 * draw a new one that no page shows, and browsers on this PC could not print.
 */
export function toHostSetting(record: LooseSettings, hostRowId: number, hostToken = '') {
  return {
    id: hostRowId,
    store_name: text(record.store_name),
    store_address: text(record.store_address),
    store_phone: text(record.store_phone),
    tax_rate: toNumber(record.tax_rate),
    tax_type: text(record.tax_type),
    receipt_text: text(record.receipt_text),
    printer_name: text(record.printer_name),
    refresh_interval_sec: whole(record.refresh_interval_sec),
    print_session_slip: flag(record.print_session_slip),
    bridge_token: text(record.bridge_token) || hostToken,
    bridge_port: whole(record.bridge_port),
    allowed_origins: text(record.allowed_origins),
  }
}

export const TOKEN_ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789'
export const TOKEN_LENGTH = 16
// The largest multiple of 62 that fits a byte: bytes at or above it are
// drawn again, so every character is equally likely.
const ACCEPT_BELOW = 256 - (256 % TOKEN_ALPHABET.length)

type RandomFill = (bytes: Uint8Array<ArrayBuffer>) => Uint8Array<ArrayBuffer>

/** A 16-character token drawn uniformly from A-Z, a-z and 0-9. */
export function newBridgeToken(fill: RandomFill = (bytes) => crypto.getRandomValues(bytes)): string {
  let token = ''
  while (token.length < TOKEN_LENGTH) {
    for (const byte of fill(new Uint8Array(TOKEN_LENGTH * 2))) {
      if (byte >= ACCEPT_BELOW) continue
      token += TOKEN_ALPHABET[byte % TOKEN_ALPHABET.length]
      if (token.length === TOKEN_LENGTH) break
    }
  }
  return token
}

/** The cloud's site address: its API base address without the "/api" ending. */
export function siteAddressOf(apiBase: string): string {
  return apiBase.replace(/\/api\/*$/i, '')
}
