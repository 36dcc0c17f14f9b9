// The store's vault, the cash that shifts draw their float from.
import { cloud } from './client'
import { toNumber } from '@/lib/format'

/** The vault balance in rupiah (0 when the answer carries none). */
export async function getVaultBalance(): Promise<number> {
  const { data } = await cloud.get<{ balance?: unknown } | null>('/vault')
  return toNumber(data?.balance)
}
