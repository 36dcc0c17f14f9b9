// The figures of the administrator's dashboard.
import { cloud } from './client'

export interface SalesStats {
  sales?: number | string
  monthly_sales?: number | string
}

export async function getSalesStats(): Promise<SalesStats> {
  return (await cloud.get<SalesStats>('/orders/stats')).data ?? {}
}

export async function getVaultBalance(): Promise<unknown> {
  return (await cloud.get<{ balance?: unknown }>('/vault')).data?.balance
}
