import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useAuthStore } from './auth'
import { cloud } from '@/services/cloud/client'
import { fakeHttp, type Reply } from '@/test/fakeHttp'

function cloudAnswers(reply: Reply) {
  const http = fakeHttp(() => reply)
  cloud.defaults.adapter = http.adapter
  return http
}

beforeEach(() => {
  localStorage.clear()
  setActivePinia(createPinia())
  vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => vi.restoreAllMocks())

describe('authenticate', () => {
  const UNREACHABLE =
    'Tidak bisa terhubung ke http://localhost:8000/api. Periksa: backend aktif, URL API benar ' +
    '(rebuild app desktop jika perlu), firewall/SSL, dan CORS di server.'

  it.each([
    ['the service says why', { status: 401, data: { message: 'Password salah' } }, 'Password salah'],
    ['an answer without a message', { status: 500, data: '<html>' }, 'Terjadi kesalahan pada server'],
    ['no answer at all names the base URL', 'no-answer', UNREACHABLE],
    ['a success without a token', { status: 200, data: { user: { id: 1 } } }, 'Terjadi kesalahan pada server'],
  ] as const)('fails when %s', async (_, reply, message) => {
    cloudAnswers(reply)
    const auth = useAuthStore()
    expect(await auth.authenticate('ana', 'pw', 'toko-utama')).toEqual({ success: false, message })
    expect(auth.isAuthenticated).toBe(false)
    expect(localStorage.length).toBe(0)
  })

  it('stores token, records and the store ID that was sent', async () => {
    const user = { id: 7, username: 'ana', role: 'kasir' }
    const tenant = { name: 'Toko Ana', slug: 'toko-ana' }
    const http = cloudAnswers({ status: 200, data: { access_token: 'tok', user, tenant } })
    const auth = useAuthStore()

    expect(await auth.authenticate('ana', 'pw', 'toko-ana')).toEqual({ success: true })

    expect(http.seen[0]).toMatchObject({ method: 'POST', url: '/login', data: { username: 'ana', password: 'pw', store_id: 'toko-ana' } })
    expect({ ...localStorage }).toEqual({
      auth_token: 'tok',
      user: JSON.stringify(user),
      tenant: JSON.stringify(tenant),
      store_id: 'toko-ana',
    })
    expect(auth.user).toEqual(user)
    expect(auth.isAuthenticated).toBe(true)
  })
})

describe('logout', () => {
  it.each([
    ['the service accepts it', { status: 200, data: {} }],
    ['the service cannot be reached', 'no-answer'],
  ] as const)('signs out locally and keeps store_id when %s', async (_, reply) => {
    localStorage.setItem('print_method', 'rawbt')
    const auth = useAuthStore()
    auth.setAuth({ id: 1, username: 'ana', role: 'kasir' }, { name: 'Toko' }, 'tok')
    localStorage.setItem('store_id', 'toko-ana')
    const http = cloudAnswers(reply)

    await auth.logout()

    expect(http.seen[0]).toMatchObject({ url: '/logout', headers: { Authorization: 'Bearer tok' } })
    expect({ ...localStorage }).toEqual({ store_id: 'toko-ana', print_method: 'rawbt' })
    expect([auth.user, auth.tenant, auth.isAuthenticated]).toEqual([null, null, false])
  })
})

describe('refreshSettings', () => {
  it.each([
    ['false turns the drawer off', false, false],
    ['absent keeps it on', undefined, true],
    ['any other value keeps it on', 0, true],
  ])('cash_drawer_enabled %s', async (_, value, enabled) => {
    const auth = useAuthStore()
    auth.setAuth({ id: 1, username: 'ana', role: 'admin' }, null, 'tok')
    cloudAnswers({ status: 200, data: { cash_drawer_enabled: value } })
    await auth.refreshSettings()
    expect(auth.cashDrawerEnabled).toBe(enabled)
  })
})

describe('refreshTenant', () => {
  it.each([
    ['stores the new record', false, { name: 'Toko Baru' }],
    ['leaves nothing behind after a sign-out during the request', true, null],
  ])('%s', async (_, signOutMeanwhile, expected) => {
    const auth = useAuthStore()
    auth.setAuth({ id: 1, username: 'ana', role: 'admin' }, { name: 'Toko Lama' }, 'tok')
    let answer!: () => void
    const answered = new Promise<void>((resolve) => (answer = resolve))
    const http = fakeHttp(() => ({ status: 200, data: { name: 'Toko Baru' } }))
    cloud.defaults.adapter = async (config) => {
      await answered
      return http.adapter(config)
    }

    const refreshing = auth.refreshTenant()
    if (signOutMeanwhile) auth.clearSession()
    answer()
    await refreshing

    expect(auth.tenant).toEqual(expected)
    expect(localStorage.getItem('tenant')).toBe(expected && JSON.stringify(expected))
  })
})

describe("the desktop host's cloud session", () => {
  const BASE = 'http://localhost:8000/api'
  const ANA = { id: 7, username: 'ana', role: 'kasir' }

  function signedInBefore() {
    localStorage.setItem('auth_token', 'lama')
    localStorage.setItem('user', JSON.stringify(ANA))
  }

  // Each row: what happens, then the SetCloudSession calls the host saw.
  it.each([
    ['a page started with a stored token hands it over', async () => {
      signedInBefore()
      useAuthStore()
    }, [[BASE, 'lama', 7]]],
    ['a sign-in hands over the new token', async () => {
      cloudAnswers({ status: 200, data: { access_token: 'baru', user: ANA, tenant: {} } })
      await useAuthStore().authenticate('ana', 'pw', 'toko-ana')
    }, [[BASE, 'baru', 7]]],
    ['a sign-out forgets it', async () => {
      signedInBefore()
      const auth = useAuthStore()
      cloudAnswers({ status: 200, data: {} })
      await auth.logout()
    }, [[BASE, 'lama', 7], [BASE, '', 7]]],
    ['a 401 from any call forgets it', async () => {
      signedInBefore()
      const auth = useAuthStore()
      vi.spyOn(window.location, 'replace').mockImplementation(() => {})
      cloudAnswers({ status: 401, data: {} })
      await auth.refreshSettings()
    }, [[BASE, 'lama', 7], [BASE, '', 7], [BASE, '', 7]]],
    ['a new cloud address is handed over with the same token', async () => {
      signedInBefore()
      const auth = useAuthStore()
      localStorage.setItem('api_url', 'https://toko.example')
      auth.announceSession()
    }, [[BASE, 'lama', 7], ['https://toko.example/api', 'lama', 7]]],
  ] as const)('%s', async (_, happen, expected) => {
    const SetCloudSession = vi.fn().mockResolvedValue(null)
    window.go = { api: { API: { SetCloudSession } } }
    try {
      await happen()
      expect(SetCloudSession.mock.calls).toEqual(expected)
    } finally {
      delete window.go
    }
  })

  it('is never handed to anyone in a browser', async () => {
    signedInBefore()
    const auth = useAuthStore()
    cloudAnswers({ status: 200, data: {} })
    await auth.logout()
    expect(console.error).not.toHaveBeenCalled()
  })
})
