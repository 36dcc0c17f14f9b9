// The web edition in Debian's Chromium on the cashier's PC, against the real
// cloud service: the store's administrator chooses the desktop print method
// on the settings screen, which brings the print bridge's token from the
// cloud, and reprints a sale from the reports centre through the bridge of the
// running desktop program. The service serves the page too, as the web
// edition's site does; the bridge does not trust that origin, so the token is
// what lets it print.
// tests/settings_reprint_e2e.py starts the program, the service and the
// printer, runs this file and then checks what reached the printer.
//
// Environment: DAGAMORA_CLOUD_ORIGIN (the service and its page), DAGAMORA_STORE and
// DAGAMORA_ADMIN_PASSWORD (its administrator), DAGAMORA_BRIDGE_TOKEN (the
// token the desktop saved), DAGAMORA_ORDER_ID (the sale to reprint).
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import type { Browser } from 'playwright-core'
import { launchChromium, openTab, type Tab } from '../support/browser'
import { routeCloudTo } from '../support/realCloud'

function required(name: string): string {
  const value = process.env[name]
  if (!value) throw new Error(`${name} is not set: run this file through tests/settings_reprint_e2e.py`)
  return value
}

const cloudOrigin = required('DAGAMORA_CLOUD_ORIGIN')
const store = required('DAGAMORA_STORE')
const password = required('DAGAMORA_ADMIN_PASSWORD')
const token = required('DAGAMORA_BRIDGE_TOKEN')
const orderId = required('DAGAMORA_ORDER_ID')

// The machine is shared with builds: the first answers can take seconds.
const poll = <T>(read: () => T) => expect.poll(read, { timeout: 20_000 })

let chromium: Browser
let tab: Tab

beforeAll(async () => {
  chromium = await launchChromium()
  tab = await openTab(chromium)
  await routeCloudTo(tab.context, cloudOrigin)
})

afterAll(async () => {
  await tab?.context.close()
  await chromium?.close()
})

describe('a browser on the cashier PC reprinting through the desktop program', () => {
  it('takes the bridge token from the settings screen and reprints a sale from the reports centre', async () => {
    const { page } = tab
    await page.goto(cloudOrigin + '/')
    await page.locator('input[name=store_id]').fill(store)
    await page.locator('input[name=username]').fill('admin')
    await page.locator('input[name=password]').fill(password)
    await page.getByRole('button', { name: 'Sign In' }).click()
    await page.waitForURL('**/dashboard')

    await page.getByRole('link', { name: 'Pengaturan' }).click()
    await page.locator('[data-tab=printer]').click()
    await page.locator('select[name=print_method]').selectOption('desktop')
    await poll(() => page.locator('input[name=bridge_token]').inputValue()).toBe(token)
    await poll(() => page.getByTestId('connection').textContent()).toContain('Siap Mencetak')
    expect(await page.evaluate(() => ({ ...localStorage }))).toMatchObject({
      print_method: 'desktop',
      bridge_token: token,
      bridge_port: '12348',
    })

    await page.getByRole('link', { name: 'Laporan' }).click()
    await page.locator('input[name=from]').fill('')
    await page.locator('input[name=to]').fill('')
    await page.locator('.sale-head', { hasText: `#${orderId}` }).click()
    const answered = page.waitForResponse(
      (r) => r.request().method() === 'POST' && new URL(r.url()).pathname === '/print/receipt',
    )
    await page.getByText('Cetak Ulang Struk Thermal').click()
    const answer = await answered
    expect([answer.status(), await answer.text()]).toEqual([200, 'Success'])
    expect(answer.request().headers()['x-bridge-token']).toBe(token)
    expect(tab.alerts).toEqual([])
  })
})
