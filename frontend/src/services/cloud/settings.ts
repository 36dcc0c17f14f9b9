// The store's settings record. Every field is always present in the
// service's answer; the platform account gets an empty object.
import axios from 'axios'
import { logoPart, settingsFormParts, type LooseSettings } from '@/lib/settings'
import { cloud, serviceMessage } from './client'

export interface Settings {
  store_name: string
  store_address: string
  store_phone: string
  tax_rate: number
  tax_type: 'exclusive' | 'inclusive'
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

export async function getSettings(): Promise<Settings> {
  return (await cloud.get<Settings>('/settings')).data
}

/** The save's answer on refusal: the service's message, then each field's messages. */
export function saveFailureText(failure: unknown): string {
  const data = axios.isAxiosError(failure) ? (failure.response?.data as { errors?: unknown } | undefined) : undefined
  let text = serviceMessage(failure) || (failure instanceof Error ? failure.message : String(failure))
  const errors = data?.errors
  if (errors !== null && typeof errors === 'object') {
    const lines = Object.values(errors).flatMap((messages) => (Array.isArray(messages) ? messages.map(String) : []))
    if (lines.length > 0) text += ':\n' + lines.join('\n')
  }
  return text
}

/**
 * Saves the whole held record as form data. A chosen logo file is sent as
 * the part receipt_logo; without one, a record whose receipt_logo is ""
 * sends an empty part so the service drops the stored logo.
 */
export async function saveSettings(record: LooseSettings, logo: File | null): Promise<LooseSettings> {
  const form = new FormData()
  for (const [name, value] of settingsFormParts(record)) form.append(name, value)
  const part = logoPart(record, logo !== null)
  if (part === 'file') form.append('receipt_logo', logo!)
  else if (part === 'remove') form.append('receipt_logo', '')
  const { data } = await cloud.post<LooseSettings>('/settings', form, {
    headers: { 'Content-Type': 'multipart/form-data' },
  })
  return data
}
