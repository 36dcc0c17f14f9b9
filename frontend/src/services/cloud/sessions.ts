// Cashier shift calls of the cloud service. Amounts in the records may be
// numbers or decimal texts; read them through toNumber.
import { cloud } from './client'

export interface Shift {
  id?: number
  user_id?: number
  status?: string
  start_amount?: number | string
  start_denoms?: string
  cash_sales?: number | string
  cashier_balance?: number | string
  end_amount_calculated?: number | string | null
  end_amount_physical?: number | string | null
  difference?: number | string | null
  end_denoms?: string | null
}

/** The caller's open shift, or null when none is open (the service answers {}). */
export async function getCurrentShift(): Promise<Shift | null> {
  const { data } = await cloud.get<Shift | null>('/sessions/current')
  return data && data.id != null ? data : null
}

export async function openShift(body: { user_id: number; start_amount: number; start_denoms: string }): Promise<Shift> {
  return (await cloud.post<Shift>('/sessions/open', body)).data
}

export async function closeShift(body: {
  user_id: number
  end_amount_physical: number
  end_denoms: string
}): Promise<Shift> {
  return (await cloud.post<Shift>('/sessions/close', body)).data
}
