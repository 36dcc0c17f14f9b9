// The store setup wizard's one call.
import { cloud } from './client'

export interface StoreSetup {
  store_name: string
  store_address: string
  store_phone: string
  tax_rate: number
}

export async function setupStore(setup: StoreSetup): Promise<void> {
  await cloud.post('/settings/setup', setup)
}
