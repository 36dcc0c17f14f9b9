// A cloud service made of Playwright route handlers: the built page talks to
// the base URL baked into it, and these answers come back instead.
import { join } from 'node:path'
import type { BrowserContext, Route } from 'playwright-core'
import { loadEnv } from 'vite'
import { resolveBaseUrl } from '../../src/services/baseUrl'

/** The base URL the production build ("online" mode) calls. */
export const CLOUD_URL = resolveBaseUrl({
  mode: 'online',
  cloudUrl: loadEnv('online', join(import.meta.dirname, '..', '..'), 'VITE_').VITE_CLOUD_URL,
  storedApiUrl: null,
})

export interface Account {
  id: number
  username: string
  password: string
  role: string
}

export interface Store {
  tenant: { name: string; slug: string; address?: string; phone?: string }
  accounts: Account[]
}

/** A signed-in caller as the fake knows it. */
export interface FakeSession {
  storeId: string
  account: Account
}

/** Answers one call of a signed-in account: [status, JSON body]. */
export type FakeHandler = (call: {
  method: string
  path: string
  match: RegExpMatchArray
  body: Record<string, unknown> | null
  session: FakeSession
  /** The URL's query; handlers match on the path alone. */
  query: URLSearchParams
}) => [number, unknown]

export interface SeenCall {
  method: string
  path: string
  query: URLSearchParams
  body: Record<string, unknown> | null
  token: string | null
}

const CORS = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Allow-Methods': 'GET, POST, PUT, DELETE, OPTIONS',
  'Access-Control-Allow-Headers': 'Content-Type, Accept, Authorization',
}

export function defaultStores(): Record<string, Store> {
  return {
    'toko-utama': {
      tenant: { name: 'Toko Utama', slug: 'toko-utama', address: 'Jl. Merdeka 1', phone: '0812' },
      accounts: [
        { id: 11, username: 'kasir1', password: 'rahasia1', role: 'kasir' },
        { id: 12, username: 'admin1', password: 'rahasia1', role: 'admin' },
        { id: 13, username: 'gudang1', password: 'rahasia1', role: 'gudang' },
      ],
    },
    superadmin: {
      tenant: { name: 'Dagamora', slug: 'superadmin' },
      accounts: [{ id: 1, username: 'root', password: 'rahasia1', role: 'superadmin' }],
    },
  }
}

export class FakeCloud {
  readonly calls: SeenCall[] = []
  readonly stores = defaultStores()
  /** Paths answered with 401 whatever the token. */
  readonly unauthorized = new Set<string>()
  /** When set, no request gets an answer. */
  unreachable = false
  private readonly sessions = new Map<string, FakeSession>()
  private readonly handlers: { method: string; path: RegExp; handler: FakeHandler }[] = []
  private issued = 0

  /**
   * Adds the answer of a signed-in call; `path` is exact text or a pattern
   * (for ids). Later handlers win, so a test can override a screen's defaults.
   */
  on(method: string, path: string | RegExp, handler: FakeHandler): void {
    const pattern = typeof path === 'string' ? new RegExp(`^${path.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`) : path
    this.handlers.unshift({ method, path: pattern, handler })
  }

  async attach(context: BrowserContext): Promise<void> {
    await context.route(`${CLOUD_URL}/**`, (route) => this.handle(route))
  }

  /** Signs an account in without the page, for tests that start signed in. */
  issueToken(storeId: string, username: string): { token: string; user: object; tenant: object } {
    const store = this.stores[storeId]!
    const account = store.accounts.find((a) => a.username === username)!
    const token = `token-${++this.issued}`
    this.sessions.set(token, { storeId, account })
    return { token, user: publicUser(account), tenant: store.tenant }
  }

  callsTo(path: string): SeenCall[] {
    return this.calls.filter((call) => call.path === path)
  }

  private async handle(route: Route): Promise<void> {
    const request = route.request()
    if (request.method() === 'OPTIONS') return route.fulfill({ status: 204, headers: CORS })
    if (this.unreachable) return route.abort('connectionrefused')
    const url = new URL(request.url())
    const path = url.pathname.slice(new URL(CLOUD_URL).pathname.length)
    const token = request.headers()['authorization']?.replace(/^Bearer /, '') ?? null
    const body = (request.postDataJSON() as Record<string, unknown> | null) ?? null
    this.calls.push({ method: request.method(), path, query: url.searchParams, body, token })
    const [status, data] = this.answer(request.method(), path, url.searchParams, body, token)
    return route.fulfill({ status, headers: CORS, contentType: 'application/json', body: JSON.stringify(data) })
  }

  private answer(
    method: string,
    path: string,
    query: URLSearchParams,
    body: Record<string, unknown> | null,
    token: string | null,
  ): [number, unknown] {
    if (this.unauthorized.has(path)) return [401, { message: 'Unauthenticated.' }]
    if (method === 'POST' && path === '/login') {
      const store = this.stores[String(body?.store_id)]
      const account = store?.accounts.find((a) => a.username === body?.username && a.password === body?.password)
      if (!store || !account) return [401, { message: 'Username atau password salah untuk toko ini' }]
      return [200, this.signInAnswer(String(body?.store_id), account.username)]
    }
    if (method === 'POST' && path === '/register') {
      const slug = String(body?.store_slug ?? '')
      if (this.stores[slug]) return [422, { message: 'ID Toko sudah dipakai' }]
      const account = { id: 100, username: String(body?.username), password: String(body?.password), role: 'admin' }
      this.stores[slug] = { tenant: { name: String(body?.store_name), slug }, accounts: [account] }
      return [200, this.signInAnswer(slug, account.username)]
    }
    const session = token ? this.sessions.get(token) : undefined
    if (!session) return [401, { message: 'Unauthenticated.' }]
    if (method === 'POST' && path === '/logout') {
      this.sessions.delete(token!)
      return [200, { message: 'Logged out' }]
    }
    for (const route of this.handlers) {
      const match = method === route.method ? path.match(route.path) : null
      if (match) return route.handler({ method, path, match, body, session, query })
    }
    if (method === 'GET' && path === '/tenant/info') return [200, this.stores[session.storeId]!.tenant]
    if (method === 'GET' && path === '/settings') return [200, { store_name: 'Toko Utama', cash_drawer_enabled: true }]
    if (method === 'POST' && path === '/change-password') {
      if (body?.old_password !== session.account.password) return [422, { message: 'Password lama salah' }]
      session.account.password = String(body?.new_password)
      return [200, { message: 'Password diubah' }]
    }
    return [404, { message: 'Not found' }]
  }

  private signInAnswer(storeId: string, username: string) {
    const { token, user, tenant } = this.issueToken(storeId, username)
    return { access_token: token, user, tenant }
  }
}

function publicUser({ id, username, role }: Account) {
  return { id, username, role }
}
