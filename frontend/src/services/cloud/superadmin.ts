// The platform console's store calls (/superadmin/tenants).
import { cloud } from './client'

export interface StoreRecord {
  id: number
  name: string
  slug: string
  address?: string | null
  phone?: string | null
  is_active: boolean
  user_count?: number
  created_at?: string | null
}

export interface StoreForm {
  name: string
  slug: string
  address: string
  phone: string
  admin_username: string
  admin_password: string
}

export function emptyStoreForm(): StoreForm {
  return { name: '', slug: '', address: '', phone: '', admin_username: 'admin', admin_password: '' }
}

export async function listStores(): Promise<StoreRecord[]> {
  const { data } = await cloud.get<StoreRecord[]>('/superadmin/tenants')
  return Array.isArray(data) ? data : []
}

/** Registers a store; an empty store ID is left out so the service makes one. */
export async function registerStore(form: StoreForm): Promise<void> {
  const body: Record<string, string> = {
    name: form.name,
    admin_username: form.admin_username,
    admin_password: form.admin_password,
  }
  if (form.slug) body.slug = form.slug
  await cloud.post('/superadmin/tenants', body)
}

export async function updateStore(id: number, form: StoreForm): Promise<void> {
  await cloud.put(`/superadmin/tenants/${id}/subscription`, { name: form.name, address: form.address, phone: form.phone })
}

export async function toggleStore(id: number): Promise<void> {
  await cloud.post(`/superadmin/tenants/${id}/toggle`)
}
