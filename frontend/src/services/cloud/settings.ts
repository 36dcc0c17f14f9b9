// The store's settings record. Every field is always present in the
// service's answer; the platform account gets an empty object.
import { cloud } from './client'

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
