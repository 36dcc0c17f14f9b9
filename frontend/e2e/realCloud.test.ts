// The built page against the real cloud service (not the fake): a new store
// registers, its setup call is stored, and its cashier signs in from another
// browser.
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import type { Browser } from 'playwright-core'
import { launchChromium, openTab } from './support/browser'
import { startRealCloud, type RealCloud } from './support/realCloud'

let cloud: RealCloud
let chromium: Browser

beforeAll(async () => {
  cloud = await startRealCloud()
  chromium = await launchChromium()
})

afterAll(async () => {
  await chromium?.close()
  await cloud?.stop()
})

describe('the page on the real cloud service', () => {
  it('registers a store, finishes its setup and signs its cashier in on another browser', async () => {
    const owner = await openTab(chromium)
    await cloud.attach(owner.context)
    const { page } = owner
    await page.goto(cloud.origin + '/register')
    await page.fill('input[name=store_name]', 'Warung Bu Sri')
    await page.fill('input[name=store_slug]', 'warung-sri')
    await page.fill('input[name=username]', 'sri')
    await page.fill('input[name=password]', 'rahasia1')
    await page.press('input[name=password]', 'Enter')
    await page.waitForURL(cloud.origin + '/setup-wizard')
    const token = await page.evaluate(() => localStorage.getItem('auth_token'))
    expect(token).toMatch(/^[0-9a-f]{64}$/)
    expect(JSON.parse((await page.evaluate(() => localStorage.getItem('user')))!)).toMatchObject({
      username: 'sri',
      role: 'admin',
    })

    // Until the setup is stored the dashboard's data call says so.
    const before = await cloud.call('GET', '/orders/stats', undefined, token!)
    expect(before).toMatchObject({ status: 404, data: { needs_setup: true } })
    // The wizard's call, sent from the page with its own token.
    const setup = await page.evaluate(async (base) => {
      const response = await fetch(`${base}/settings/setup`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${localStorage.getItem('auth_token')}` },
        body: JSON.stringify({ store_name: 'Warung Bu Sri', store_address: 'Jl. Melati 2', store_phone: '0813', tax_rate: 11 }),
      })
      return response.status
    }, cloud.origin + '/api')
    expect(setup).toBe(200)
    expect((await cloud.call('GET', '/orders/stats', undefined, token!)).status).toBe(200)
    expect((await cloud.call('GET', '/tenant/info', undefined, token!)).data).toMatchObject({
      name: 'Warung Bu Sri',
      address: 'Jl. Melati 2',
    })
    const cashier = await cloud.call('POST', '/users', { username: 'kasir', password: 'kasir123', role: 'kasir' }, token!)
    expect(cashier.status).toBe(201)

    const till = await openTab(chromium)
    await cloud.attach(till.context)
    await till.page.goto(cloud.origin + '/')
    await till.page.fill('input[name=store_id]', 'warung-sri')
    await till.page.fill('input[name=username]', 'kasir')
    await till.page.fill('input[name=password]', 'kasir123')
    await till.page.press('input[name=password]', 'Enter')
    await till.page.waitForURL(cloud.origin + '/pos')
    expect(JSON.parse((await till.page.evaluate(() => localStorage.getItem('tenant')))!)).toMatchObject({
      name: 'Warung Bu Sri',
      slug: 'warung-sri',
    })
    // The owner's browser is still signed in: two sessions of one store.
    expect((await cloud.call('GET', '/tenant/info', undefined, token!)).status).toBe(200)
    expect(cloud.output()).toMatch(/http POST \/api\/login 200 .* store=\d+/)

    await owner.context.close()
    await till.context.close()
  })
})
