// The platform console's calls on the fake cloud: stores and content kept in
// memory, answered like the service does. Downloads are multipart, which the
// fake's core does not read, so they get a route of their own.
import type { BrowserContext } from 'playwright-core'
import { CLOUD_URL, type FakeCloud } from './fakeCloud'

export interface FakeStore {
  id: number
  name: string
  slug: string
  address: string
  phone: string
  is_active: boolean
  user_count: number
  created_at: string
}

export interface SeenUpload {
  path: string
  fields: Record<string, string>
  fileName: string | null
  fileBytes: number
}

export interface FakeConsole {
  stores: FakeStore[]
  content: Record<string, Record<string, unknown>[]>
  uploads: SeenUpload[]
}

const KINDS = ['pages', 'posts', 'affiliate-links', 'devices', 'downloads']

export function fakeSuperadmin(fake: FakeCloud, stores: FakeStore[] = []): FakeConsole {
  const state: FakeConsole = { stores, content: Object.fromEntries(KINDS.map((k) => [k, []])), uploads: [] }
  let next = 100
  fake.on('GET', '/superadmin/tenants', () => [200, state.stores])
  fake.on('POST', '/superadmin/tenants', ({ body }) => {
    const name = String(body?.name ?? '')
    const slug = String(body?.slug ?? name.toLowerCase().replace(/[^a-z0-9]+/g, '-'))
    const store = { id: ++next, name, slug, address: '', phone: '', is_active: true, user_count: 1, created_at: '2025-01-31T10:00:00+07:00' }
    state.stores.push(store)
    return [201, store]
  })
  fake.on('PUT', /^\/superadmin\/tenants\/(\d+)\/subscription$/, ({ match, body }) => {
    const store = state.stores.find((s) => s.id === Number(match[1]))
    if (!store) return [404, { message: 'Toko tidak ditemukan' }]
    Object.assign(store, { name: body?.name, address: body?.address, phone: body?.phone })
    return [200, store]
  })
  fake.on('POST', /^\/superadmin\/tenants\/(\d+)\/toggle$/, ({ match }) => {
    const store = state.stores.find((s) => s.id === Number(match[1]))
    if (!store) return [404, { message: 'Toko tidak ditemukan' }]
    store.is_active = !store.is_active
    return [200, store]
  })
  for (const kind of KINDS) {
    const list = () => state.content[kind]!
    fake.on('GET', `/superadmin/cms/${kind}`, () => [200, list()])
    if (kind === 'downloads') continue
    fake.on('POST', `/superadmin/cms/${kind}`, ({ body }) => {
      const record = { ...body, id: ++next }
      list().push(record)
      return [201, record]
    })
    fake.on('PUT', new RegExp(`^/superadmin/cms/${kind}/(\\d+)$`), ({ match, body }) => {
      const at = list().findIndex((r) => r.id === Number(match[1]))
      if (at < 0) return [404, { message: 'Data tidak ditemukan' }]
      list()[at] = { ...body, id: Number(match[1]) }
      return [200, list()[at]]
    })
  }
  for (const kind of KINDS) {
    fake.on('DELETE', new RegExp(`^/superadmin/cms/${kind}/(\\d+)$`), ({ match }) => {
      state.content[kind] = state.content[kind]!.filter((r) => r.id !== Number(match[1]))
      return [200, { message: 'Data dihapus' }]
    })
  }
  return state
}

/** Answers the download uploads (multipart) of `state`, after the fake cloud is attached. */
export async function fakeUploads(context: BrowserContext, state: FakeConsole): Promise<void> {
  await context.route(new RegExp(`^${CLOUD_URL}/superadmin/cms/downloads(/\\d+)?$`), async (route) => {
    const request = route.request()
    if (request.method() !== 'POST') return route.fallback()
    const path = new URL(request.url()).pathname.slice(new URL(CLOUD_URL).pathname.length)
    const type = request.headers()['content-type'] ?? ''
    const boundary = /boundary=(.+)$/.exec(type)?.[1] ?? ''
    const body = request.postDataBuffer()?.toString('latin1') ?? ''
    const upload: SeenUpload = { path, fields: {}, fileName: null, fileBytes: 0 }
    for (const part of body.split(`--${boundary}`).slice(1, -1)) {
      const [head, ...rest] = part.split('\r\n\r\n')
      const content = rest.join('\r\n\r\n').replace(/\r\n$/, '')
      const name = /name="([^"]*)"/.exec(head!)?.[1] ?? ''
      const file = /filename="([^"]*)"/.exec(head!)
      if (file) {
        upload.fileName = file[1]!
        upload.fileBytes = content.length
      } else upload.fields[name] = content
    }
    state.uploads.push(upload)
    const list = state.content.downloads!
    const id = /\/(\d+)$/.exec(path)?.[1]
    const record: Record<string, unknown> = { ...upload.fields, is_active: upload.fields.is_active === '1' }
    if (id) {
      const at = list.findIndex((r) => r.id === Number(id))
      list[at] = { ...list[at], ...record }
    } else {
      list.push({ ...record, id: 900 + list.length, download_url: `/storage/downloads/${upload.fields.slug}-x.exe` })
    }
    await route.fulfill({
      status: id ? 200 : 201,
      headers: { 'Access-Control-Allow-Origin': '*' },
      contentType: 'application/json',
      body: JSON.stringify(record),
    })
  })
}
