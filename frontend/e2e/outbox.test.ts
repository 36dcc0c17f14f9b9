// The till inside the desktop window while the cloud service cannot be
// reached: sales are kept by the (fake) host, the page keeps what it needs to
// open again, and an administrator decides about refused sales.
import { beforeEach, describe, expect, it } from 'vitest'
import { useHarness } from './support/harness'
import { CLOUD_URL } from './support/fakeCloud'
import { FakePos } from './support/fakePos'
import { hostCalls, hostOutbox, insideDesktopWindow, setHostOutbox, type HostEntry } from './support/fakeHost'

const h = useHarness()
let pos: FakePos

const QUEUED = 'Transaksi disimpan di komputer ini dan akan dikirim otomatis saat koneksi kembali.'
const ISO_UTC = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/

beforeEach(async () => {
  pos = new FakePos(h.cloud)
  await pos.attach(h.tab.context)
  await insideDesktopWindow(h.tab.context)
})

async function openPos() {
  pos.openShift()
  await h.signedInAs('toko-utama', 'kasir1')
  const { page } = h.tab
  await page.goto(h.origin + '/pos')
  await page.getByText('POS System - Aktif').waitFor()
  await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute('data-testid'))).toBe('search')
  return page
}

async function scan(code: string) {
  await h.tab.page.keyboard.type(code)
  await h.tab.page.keyboard.press('Enter')
}

function text(locator: { innerText(): Promise<string> }) {
  return locator.innerText().then((t) => t.replace(/\s+/g, ' ').trim())
}

describe('a sale the cloud service cannot take', () => {
  it('is kept by the host exactly as it was sent, printed with a local number and counted; a 422 is not kept', async () => {
    const page = await openPos()
    // The page handed the host its session when it started with the stored token.
    expect(await hostCalls(page, 'SetCloudSession')).toEqual([[CLOUD_URL, 'token-1', 11]])

    pos.ordersUnreachable = true
    await scan('RC-01')
    await scan('RC-01')
    await page.keyboard.press('F9')
    await page.getByText(QUEUED).waitFor()
    const receipt = page.getByTestId('receipt')
    await receipt.waitFor()

    const [sent] = pos.orderRequests as [{ key: string; body: Record<string, unknown> }]
    expect(sent.body).toMatchObject({
      user_id: 11,
      final_amount: 55000,
      items: [{ product_id: 3, quantity: 2, total: 50000 }],
      payment_method: 'Cash',
    })
    expect(sent.body.sold_at).toMatch(ISO_UTC)
    expect(await hostCalls(page, 'QueueOutboxOrder')).toEqual([
      [{ idempotency_key: sent.key, user_id: 11, user_name: 'kasir1', sold_at: sent.body.sold_at, body: sent.body }],
    ])
    const number = 'LOKAL-' + sent.key.replace(/-/g, '').slice(0, 8).toUpperCase()
    expect(await text(receipt)).toContain(`No: #${number}`)
    // Printed and the drawer opened, as for any cash sale.
    await expect.poll(() => hostCalls(page, 'KickDrawer')).toHaveLength(1)
    expect((await hostCalls(page, 'PrintReceiptThermal'))[0]![0]).toMatchObject({ final_amount: 55000 })
    expect(h.tab.alerts).toEqual([])
    await expect.poll(() => text(page.getByTestId('outbox-pending'))).toBe('1 transaksi menunggu dikirim')

    // The shelf figures follow the kept sale.
    await page.keyboard.press('Escape')
    await receipt.waitFor({ state: 'detached' })
    await page.keyboard.type('roti')
    await expect.poll(() => page.getByTestId('suggestions').textContent()).toContain('Stok: 8')
    await page.getByTestId('search').fill('')

    // The service answers again, and refuses the next sale: that is shown, not kept.
    pos.ordersUnreachable = false
    pos.refuseNextOrder = 'Waktu penjualan terlalu lama'
    pos.refusalStatus = 422
    await scan('RC-01')
    await page.keyboard.press('F9')
    await expect.poll(() => h.tab.alerts).toEqual(['Gagal memproses transaksi.\nWaktu penjualan terlalu lama'])
    expect(await hostCalls(page, 'QueueOutboxOrder')).toHaveLength(1)
    expect(await page.getByText(QUEUED).count()).toBe(0)

    // Sold again, now stored by the service: its fresh figures (10 - 1) still
    // lose the two units the host has not sent yet.
    await page.keyboard.press('F9')
    await receipt.waitFor()
    expect(pos.orders).toHaveLength(1)
    expect(pos.products.find((p) => p.id === 3)!.shelf_stock).toBe(9)
    await page.keyboard.press('Escape')
    await receipt.waitFor({ state: 'detached' })
    await page.keyboard.type('roti')
    await expect.poll(() => page.getByTestId('suggestions').textContent()).toContain('Stok: 7')
    await page.getByTestId('search').fill('')

    // The shift cannot be closed while the cashier's kept sale waits.
    await page.locator('.sidebar').getByRole('button', { name: 'Tutup Sesi Kasir' }).click()
    await expect.poll(() => h.tab.alerts.at(-1)).toBe(
      'Masih ada 1 transaksi yang belum terkirim. Tunggu hingga terkirim sebelum menutup shift.',
    )
    expect(await page.getByRole('dialog').count()).toBe(0)
  })

  it('fails visibly when the host cannot keep it either: nothing printed', async () => {
    const page = await openPos()
    await page.evaluate(() => localStorage.setItem('fake_host_queue_fault', 'disk penuh'))
    pos.ordersUnreachable = true
    await scan('RC-01')
    await page.keyboard.press('F9')
    await expect.poll(() => h.tab.alerts).toEqual([
      'Gagal memproses transaksi.\nTransaksi tidak dapat disimpan di komputer ini: disk penuh',
    ])
    expect(await page.getByTestId('receipt').count()).toBe(0)
    expect(await hostCalls(page, 'PrintReceiptThermal')).toEqual([])
    expect(await page.locator('[data-testid=cart] tbody tr').count()).toBe(1)
  })
})

describe('a till reopened without the service', () => {
  it('opens with the catalogue, settings and shift it last loaded, sells, and says a shift change needs the service', async () => {
    let page = await openPos()
    // Wait until the three copies are kept. The database is only opened once
    // the page has made it: opening it here first would make an empty one.
    const keptCopies = () =>
      page.evaluate(async () => {
        if (!(await indexedDB.databases()).some((db) => db.name === 'dagamora-offline')) return 0
        return new Promise<number>((resolve) => {
          const open = indexedDB.open('dagamora-offline')
          open.onerror = () => resolve(0)
          open.onsuccess = () => {
            try {
              const count = open.result.transaction('snapshots').objectStore('snapshots').count()
              count.onsuccess = () => resolve(count.result)
            } catch {
              resolve(0) // still being made
            } finally {
              open.result.close()
            }
          }
        })
      })
    await expect.poll(keptCopies).toBe(3)

    h.cloud.unreachable = true
    pos.ordersUnreachable = true
    await page.reload()
    page = h.tab.page
    await page.getByText('POS System - Aktif').waitFor()
    await page.getByText('Pengaturan toko gagal dimuat; memakai pengaturan terakhir yang berhasil dimuat.').waitFor()

    await page.keyboard.press('Control+l')
    await page.getByRole('dialog').getByText('Tutup Sesi Kasir').waitFor()
    await page.locator('#denom-0').fill('2')
    await page.getByRole('button', { name: 'Tutup Sesi (Setor ke Brankas)' }).click()
    await expect.poll(() => h.tab.alerts).toEqual(['Buka/tutup shift membutuhkan koneksi ke server cloud.'])
    await page.getByRole('button', { name: 'Batal' }).click()

    await page.getByTestId('search').focus()
    await scan('RC-01')
    await page.keyboard.press('F9')
    await page.getByText(QUEUED).waitFor()
    // Taxed by the kept settings (10 % exclusive), not by a default.
    const [[entry]] = (await hostCalls(page, 'QueueOutboxOrder')) as [[{ body: Record<string, unknown> }]]
    expect(entry.body).toMatchObject({ final_amount: 27500, tax_amount: 2500 })
  })
})

describe('refused sales on the settings screen', () => {
  function refused(key: string, amount: number, reason: string): HostEntry {
    return {
      idempotency_key: key, user_id: 11, user_name: 'kasir1', sold_at: '2026-12-15T03:04:05.000Z',
      queued_at: '2026-12-15T03:04:06.000Z', state: 'refused', attempts: 2, last_error: reason, final_amount: amount,
    }
  }

  it('are sent again or removed by an administrator, the removal after a question', async () => {
    await h.signedInAs('toko-utama', 'admin1')
    const { page } = h.tab
    await setHostOutbox(page, [
      refused('aaaaaaaa-1111-4111-8111-111111111111', 27500, 'Stok Roti Coklat di rak tidak mencukupi'),
      refused('bbbbbbbb-2222-4222-8222-222222222222', 5000, 'HTTP 404'),
    ])
    await page.goto(h.origin + '/settings?tab=outbox')
    const list = page.getByTestId('refused-sales')
    const rows = () => list.locator('tbody tr').evaluateAll((trs) => trs.map((tr) => (tr as HTMLElement).innerText.replace(/\s+/g, ' ').trim()))
    await expect.poll(rows).toHaveLength(2)
    const [first] = await rows()
    for (const part of ['LOKAL-AAAAAAAA', 'kasir1', 'Rp 27.500', 'Stok Roti Coklat di rak tidak mencukupi']) {
      expect(first).toContain(part)
    }

    await list.locator('tr[data-key^=aaaa]').getByRole('button', { name: 'Kirim Ulang' }).click()
    await expect.poll(rows).toHaveLength(1)
    expect((await hostOutbox(page)).map((e) => e.state)).toEqual(['pending', 'refused'])

    await list.locator('tr[data-key^=bbbb]').getByRole('button', { name: 'Hapus' }).click()
    await expect.poll(rows).toEqual(['Tidak ada transaksi yang ditolak.'])
    expect(h.tab.alerts).toEqual([
      'Hapus transaksi LOKAL-BBBBBBBB? Penjualan ini tidak akan tercatat di server cloud.',
    ])
    expect(await hostCalls(page, 'RetryOutboxOrder')).toEqual([['aaaaaaaa-1111-4111-8111-111111111111']])
    expect(await hostCalls(page, 'DiscardOutboxOrder')).toEqual([['bbbbbbbb-2222-4222-8222-222222222222']])
  })
})
