import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { cloud, currentBaseUrl } from './client'
import { fakeHttp, type Reply } from '@/test/fakeHttp'

const SIGNED_IN = { auth_token: 'tok-1', user: '{"id":1}', tenant: '{"name":"Toko"}', store_id: 'toko-utama' }

function answerEverythingWith(reply: Reply) {
  const http = fakeHttp(() => reply)
  cloud.defaults.adapter = http.adapter
  return http
}

beforeEach(() => {
  localStorage.clear()
  for (const [key, value] of Object.entries(SIGNED_IN)) localStorage.setItem(key, value)
})
afterEach(() => {
  vi.restoreAllMocks()
  delete window.go
})

describe('the 401 rule', () => {
  it.each([
    ['a 401 from a data call signs out everywhere', 'get', '/orders/stats', 401, true],
    ['a 401 from /logout signs out too', 'post', '/logout', 401, true],
    ['a 401 from /login is a wrong password, left to the screen', 'post', '/login', 401, false],
    ['another failure keeps the session', 'get', '/orders/stats', 500, false],
  ] as const)('%s', async (_, method, path, status, signsOut) => {
    answerEverythingWith({ status, data: { message: 'x' } })
    const replace = vi.spyOn(window.location, 'replace').mockImplementation(() => {})

    await expect(cloud.request({ method, url: path })).rejects.toMatchObject({ response: { status } })

    const kept = ['auth_token', 'user', 'tenant', 'store_id'].filter((key) => localStorage.getItem(key) !== null)
    expect(kept).toEqual(signsOut ? [] : Object.keys(SIGNED_IN))
    expect(replace).toHaveBeenCalledTimes(signsOut ? 1 : 0)
    if (signsOut) expect(replace).toHaveBeenCalledWith('/')
  })
})

describe('requests', () => {
  it('carry JSON headers and the bearer token, under the base URL', async () => {
    const http = answerEverythingWith({ status: 200, data: {} })
    await cloud.get('/tenant/info')
    expect(http.seen[0]).toMatchObject({
      baseURL: 'http://localhost:8000/api',
      url: '/tenant/info',
      headers: { Accept: 'application/json', Authorization: 'Bearer tok-1' },
    })
  })

  it('carry no Authorization header without a token', async () => {
    localStorage.removeItem('auth_token')
    const http = answerEverythingWith({ status: 200, data: {} })
    await cloud.post('/login', {})
    expect(http.seen[0]!.headers).not.toHaveProperty('Authorization')
  })
})

describe('a stored api_url', () => {
  it.each([
    ['is used inside the desktop window', true, 'https://toko.example/api'],
    ['is not consulted in a browser', false, 'http://localhost:8000/api'],
  ])('%s', (_, inDesktop, expected) => {
    localStorage.setItem('api_url', 'https://toko.example')
    if (inDesktop) window.go = {}
    expect(currentBaseUrl()).toBe(expected)
  })
})
