// Pure rules of the platform console: what its forms send and how its
// records read on screen.
import { serviceMessage } from '@/services/cloud/client'

/** The word of the switch for a store in that state: "nonaktifkan" for an active store. */
export function toggleWord(active: boolean): 'nonaktifkan' | 'aktifkan' {
  return active ? 'nonaktifkan' : 'aktifkan'
}

/** The confirmation text of switching a store. */
export function toggleQuestion(name: string, active: boolean): string {
  return `Yakin ingin ${toggleWord(active)} toko "${name}"?`
}

const joinedDate = new Intl.DateTimeFormat('id-ID', { day: '2-digit', month: 'short', year: 'numeric' })

/** A store's joining date ("31 Jan 2025"), or "-" when unknown or unreadable. */
export function formatJoined(createdAt: string | null | undefined): string {
  if (!createdAt) return '-'
  const date = new Date(createdAt)
  return Number.isNaN(date.getTime()) ? '-' : joinedDate.format(date)
}

/** "Rp 1.250.000": the price with Indonesian thousands separators, 0 when absent. */
export function formatPrice(price: unknown): string {
  const amount = typeof price === 'number' && Number.isFinite(price) ? price : Number(price ?? 0) || 0
  return 'Rp ' + amount.toLocaleString('id-ID')
}

/** A loaded content value as the editor shows it: nothing as "", structures as JSON text. */
export function contentValueText(value: unknown): string {
  if (value === null || value === undefined) return ''
  if (typeof value === 'object') return JSON.stringify(value)
  return String(value)
}

/** The "Published At" field from a loaded post: date, "T", hours and minutes. */
export function publishedAtField(publishedAt: string | null | undefined): string {
  return publishedAt ? publishedAt.slice(0, 16) : ''
}

/** The field as sent: null when empty, else with the first "T" made a space. */
export function publishedAtToSend(field: string): string | null {
  return field ? field.replace('T', ' ') : null
}

/** Upload progress in whole percent, or null while the total is unknown. */
export function uploadPercent(loaded: number, total: number | undefined): number | null {
  if (!total) return null
  return Math.round((loaded * 100) / total)
}

/** The content panel's error text: the answer's message, else the error's own text. */
export function contentErrorText(failure: unknown): string {
  const message = serviceMessage(failure)
  if (message) return message
  if (failure instanceof Error && failure.message) return failure.message
  return 'Terjadi kesalahan'
}

/** The store console's reason: the answer's message, else the error's own text. */
export function storeErrorReason(failure: unknown): string {
  return serviceMessage(failure) || (failure instanceof Error ? failure.message : String(failure))
}
