// The platform console's content calls (/superadmin/cms/...).
import { cloud } from './client'

export type ContentKind = 'pages' | 'posts' | 'affiliate-links' | 'devices' | 'downloads'

export interface ContentEntry {
  type: string
  key: string
  value: string
}
export interface PageSection {
  name: string
  order: number
  is_active: boolean
  contents: ContentEntry[]
}
export interface PageRecord {
  id?: number
  title: string
  slug: string
  meta_title: string
  meta_description: string
  is_active: boolean
  sections: PageSection[]
}
export interface AffiliateRecord {
  id?: number
  title: string
  url: string
  platform: string
  product_name: string
  image: string
  price: number
  is_active: boolean
}
export interface PostRecord {
  id?: number
  title: string
  slug: string
  content: string
  excerpt: string
  thumbnail: string
  meta_title: string
  meta_description: string
  status: string
  published_at: string | null
  affiliates?: AffiliateRecord[]
}
export interface DeviceRecord {
  id?: number
  name: string
  type: string
  brand: string
  description: string
  image: string
  is_active: boolean
  affiliates?: AffiliateRecord[]
}
export interface DownloadRecord {
  id?: number
  name: string
  slug: string
  platform: string
  version: string
  description: string
  is_active: boolean
  download_url?: string
}

export async function listContent<T>(kind: ContentKind): Promise<T[]> {
  const { data } = await cloud.get<T[]>(`/superadmin/cms/${kind}`)
  return Array.isArray(data) ? data : []
}

/** Creates when `id` is absent, else changes that record (JSON kinds). */
export async function saveContent(kind: Exclude<ContentKind, 'downloads'>, id: number | undefined, body: object): Promise<void> {
  if (id === undefined) await cloud.post(`/superadmin/cms/${kind}`, body)
  else await cloud.put(`/superadmin/cms/${kind}/${id}`, body)
}

export async function deleteContent(kind: ContentKind, id: number): Promise<void> {
  await cloud.delete(`/superadmin/cms/${kind}/${id}`)
}

/** Sends a download's multipart form; `onProgress` gets the bytes sent and the total. */
export async function uploadDownload(
  id: number | undefined,
  form: FormData,
  onProgress: (loaded: number, total: number | undefined) => void,
): Promise<void> {
  const path = id === undefined ? '/superadmin/cms/downloads' : `/superadmin/cms/downloads/${id}`
  await cloud.post(path, form, {
    headers: { 'Content-Type': 'multipart/form-data' },
    onUploadProgress: (event) => onProgress(event.loaded, event.total),
  })
}
