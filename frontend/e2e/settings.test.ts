import { describe, expect, it } from 'vitest'
import { useHarness } from './support/harness'
import { answerSettings, storedSettings } from './support/fakeReports'

const h = useHarness()

// The machine is shared with other builds: the first answers can take seconds.
const poll = <T>(read: () => T) => expect.poll(read, { timeout: 10_000 })

// A 1x1 PNG.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==',
  'base64',
)

/** Makes the page believe it runs inside the desktop window, with a host whose calls are recorded. */
async function insideDesktopWindow(): Promise<void> {
  await h.tab.context.addInitScript(() => {
    const w = window as unknown as Record<string, unknown>
    const calls: unknown[] = []
    w.hostCalls = calls
    w.go = {
      api: {
        API: {
          GetSettings: async () => ({ id: 1, store_name: 'Lokal', bridge_token: 'HostToken' }),
          UpdateSettings: async (setting: unknown) => {
            calls.push(['UpdateSettings', setting])
            if (w.hostFails) throw 'database is locked'
            return null
          },
          TestPrint: async (name: unknown) => {
            calls.push(['TestPrint', name])
            return null
          },
        },
      },
    }
  })
}

describe('the settings screen', () => {
  it('keeps every save and the new token disabled until the record has been read', async () => {
    h.cloud.on('GET', '/settings', () => [500, { message: 'Gagal membaca pengaturan' }])
    await h.signedInAs('toko-utama', 'admin1')
    const { page } = h.tab
    await page.evaluate(() => localStorage.setItem('bridge_token', 'TokenPerangkat'))
    await page.goto(h.origin + '/settings')

    await poll(() => page.getByRole('alert').textContent()).toContain('Gagal membaca pengaturan')
    expect(await page.getByText('Simpan Perubahan').isDisabled()).toBe(true)
    await page.locator('[data-tab=printer]').click()
    await page.locator('select[name=print_method]').selectOption('desktop')
    expect(await page.getByText('🔄 Baru').isDisabled()).toBe(true)
    expect(await page.getByText('Simpan Pengaturan Printer').isDisabled()).toBe(true)
    // The unread record's empty token must not wipe this device's token.
    expect((await h.storage()).bridge_token).toBe('TokenPerangkat')

    const settings = await answerSettings(h.cloud, h.tab.context, storedSettings())
    await page.getByText('Muat Ulang').click()
    await poll(() => page.getByText('Simpan Pengaturan Printer').isDisabled()).toBe(false)
    expect(await page.getByRole('alert').count()).toBe(0)
    expect(settings.saves).toEqual([])
  })

  it('saves the whole record with the logo as a file part, an empty part after "×", and none when untouched', async () => {
    const settings = await answerSettings(h.cloud, h.tab.context, storedSettings())
    await h.signedInAs('toko-utama', 'admin1')
    const { page } = h.tab
    await page.goto(h.origin + '/settings')
    const name = page.locator('input[name=store_name]')
    await poll(() => name.inputValue()).toBe('Toko Utama')
    expect(await page.locator('.logo-preview img').getAttribute('src')).toMatch(/\/storage\/logos\/1-old\.png$/)

    await name.fill('Toko Baru')
    await page.locator('select[name=cash_drawer_enabled]').selectOption({ label: 'Nonaktif - transaksi tanpa sesi' })
    await page.locator('input[type=file]').setInputFiles({ name: 'logo.png', mimeType: 'image/png', buffer: PNG })
    expect(await page.locator('.logo-preview img').getAttribute('src')).toMatch(/^blob:/)
    await page.getByText('Simpan Perubahan').click()
    await poll(() => page.getByText('Pengaturan berhasil disimpan!').count()).toBe(1)

    const first = settings.saves[0]!
    expect(first.fields).toMatchObject({
      store_name: 'Toko Baru',
      cash_drawer_enabled: '0',
      print_session_slip: '1',
      tax_rate: '11',
      bridge_port: '12348',
      bridge_token: 'TokenLamaAbc1234',
    })
    const logo = first.parts.find((part) => part.name === 'receipt_logo')!
    expect([logo.filename, logo.body.equals(PNG)]).toEqual(['logo.png', true])
    expect(await page.locator('.logo-preview img').getAttribute('src')).toMatch(/\/storage\/logos\/1-new\.png$/)

    await page.getByText('Simpan Perubahan').click()
    await poll(() => settings.saves.length).toBe(2)
    expect(settings.saves[1]!.parts.some((part) => part.name === 'receipt_logo')).toBe(false)

    await page.getByLabel('Hapus logo').click()
    await page.getByText('Simpan Perubahan').click()
    await poll(() => settings.saves.length).toBe(3)
    expect(settings.saves[2]!.parts.filter((part) => part.name === 'receipt_logo')).toMatchObject([
      { filename: undefined, body: Buffer.alloc(0) },
    ])
    expect(settings.record.receipt_logo).toBe('')
  })

  it('shows a refused save with its field messages and keeps the input; refuses a tax rate above 100 itself', async () => {
    const settings = await answerSettings(h.cloud, h.tab.context, storedSettings())
    settings.refuse = [422, { message: 'Data tidak valid', errors: { store_name: ['Nama toko wajib diisi'] } }]
    await h.signedInAs('toko-utama', 'admin1')
    const { page } = h.tab
    await page.goto(h.origin + '/settings')
    const name = page.locator('input[name=store_name]')
    await poll(() => name.inputValue()).toBe('Toko Utama')

    await name.fill('')
    await page.getByText('Simpan Perubahan').click()
    await poll(() => h.tab.alerts).toEqual(['Gagal menyimpan: Data tidak valid:\nNama toko wajib diisi'])
    expect(await name.inputValue()).toBe('')
    expect(await page.getByText('Pengaturan berhasil disimpan!').count()).toBe(0)

    await page.locator('input[name=tax_rate]').fill('150')
    await page.getByText('Simpan Perubahan').click()
    await poll(() => h.tab.alerts.length).toBe(2)
    expect(h.tab.alerts[1]).toBe('Gagal menyimpan: Pajak Layanan (%) harus angka 0 sampai 100')
    expect(settings.saves).toHaveLength(1)
  })

  it('in a browser, "🔄 Baru" draws a new token and saves; the test receipt opens in the preview', async () => {
    const settings = await answerSettings(h.cloud, h.tab.context, storedSettings())
    await h.signedInAs('toko-utama', 'admin1')
    const { page } = h.tab
    await page.goto(h.origin + '/settings')
    await page.locator('[data-tab=printer]').click()
    await page.locator('select[name=print_method]').selectOption('desktop')
    const token = page.locator('input[name=bridge_token]')
    await poll(() => token.inputValue()).toBe('TokenLamaAbc1234')
    expect(await token.getAttribute('readonly')).not.toBeNull()

    await page.getByText('🔄 Baru').click()
    await poll(() => settings.saves.length).toBe(1)
    const fresh = settings.saves[0]!.fields.bridge_token!
    expect(fresh).toMatch(/^[A-Za-z0-9]{16}$/)
    expect(fresh).not.toBe('TokenLamaAbc1234')
    await poll(async () => (await h.storage()).bridge_token).toBe(fresh)

    await page.locator('select[name=print_method]').selectOption('browser')
    await page.getByText('Tes Cetak Struk').click()
    const receipt = page.getByTestId('receipt')
    await poll(() => receipt.count()).toBe(1)
    expect(await receipt.textContent()).toMatch(/Toko Utama.*Item Tes 1/)
    await page.keyboard.press('Escape')
    await poll(() => receipt.count()).toBe(0)

    await page.locator('[data-tab=store]').click()
    await page.getByText('Tes Print', { exact: true }).click()
    await poll(() => h.tab.alerts).toEqual(['Fitur ini hanya tersedia di aplikasi Dagamora Desktop.'])
  })

  it('inside the desktop window hands the host its own row with the typed port, and says so when the host fails', async () => {
    await insideDesktopWindow()
    const settings = await answerSettings(h.cloud, h.tab.context, storedSettings())
    await h.signedInAs('toko-utama', 'admin1')
    const { page } = h.tab
    await page.goto(h.origin + '/settings')
    await poll(() => page.locator('input[name=store_name]').inputValue()).toBe('Toko Utama')
    await page.locator('[data-tab=printer]').click()
    await page.locator('select[name=print_method]').selectOption('desktop')
    await page.locator('input[name=bridge_port]').fill('12400')
    await page.locator('input[name=bridge_port]').dispatchEvent('change')
    await page.getByText('Simpan Pengaturan Printer').click()
    await poll(() => page.getByText('Pengaturan berhasil disimpan!').count()).toBe(1)

    expect(settings.saves[0]!.fields.bridge_port).toBe('12400')
    const hostCalls = () => page.evaluate(() => (window as unknown as { hostCalls: unknown[] }).hostCalls)
    expect(await hostCalls()).toEqual([
      [
        'UpdateSettings',
        {
          id: 1,
          store_name: 'Toko Utama',
          store_address: 'Jl. Merdeka 1',
          store_phone: '0812',
          tax_rate: 11,
          tax_type: 'exclusive',
          receipt_text: 'Terima Kasih',
          printer_name: 'POS58',
          refresh_interval_sec: 30,
          print_session_slip: true,
          bridge_token: 'TokenLamaAbc1234',
          bridge_port: 12400,
          allowed_origins: '*',
        },
      ],
    ])
    expect((await h.storage()).bridge_port).toBe('12400')

    await page.evaluate(() => ((window as unknown as { hostFails: boolean }).hostFails = true))
    await page.getByText('Simpan Pengaturan Printer').click()
    await poll(() => page.getByRole('alert').count()).toBe(1)
    expect(await page.getByRole('alert').textContent()).toBe(
      'Tersimpan di cloud, tetapi gagal diterapkan ke aplikasi desktop: database is locked',
    )
    expect(await page.getByText('Pengaturan berhasil disimpan!').count()).toBe(0)

    await page.locator('[data-tab=store]').click()
    await page.getByText('Tes Print', { exact: true }).click()
    await poll(() => h.tab.alerts).toEqual(['Tes cetak thermal berhasil. Silakan periksa printer.'])
    expect((await hostCalls()).at(-1)).toEqual(['TestPrint', 'POS58'])
  })

  it('manages accounts: no delete for oneself, "admin" not deletable, a short password refused, an edit keeps the password', async () => {
    await answerSettings(h.cloud, h.tab.context, storedSettings())
    const users = [
      { id: 12, username: 'admin1', role: 'admin' },
      { id: 20, username: 'admin', role: 'admin' },
      { id: 11, username: 'kasir1', role: 'kasir' },
    ]
    h.cloud.on('GET', '/users', () => [200, users])
    h.cloud.on('POST', '/users', () => [201, {}])
    h.cloud.on('PUT', /^\/users\/(\d+)$/, () => [200, {}])
    h.cloud.on('DELETE', /^\/users\/(\d+)$/, () => [200, { message: 'ok' }])
    await h.signedInAs('toko-utama', 'admin1')
    const { page } = h.tab
    await page.goto(h.origin + '/settings')
    await page.locator('[data-tab=users]').click()
    const row = (name: string) => page.locator(`tr[data-user="${name}"]`)
    await poll(() => row('kasir1').count()).toBe(1)

    expect(await row('admin1').getByText('Hapus').count()).toBe(0)
    expect(await row('admin').getByText('Hapus').isDisabled()).toBe(true)
    expect(await row('kasir1').getByText('Hapus').isDisabled()).toBe(false)
    expect(await row('kasir1').locator('.pill').textContent()).toBe('KASIR')

    await page.getByText('+ User Baru').click()
    await page.locator('input[name=username]').fill('kasir3')
    await page.locator('input[name=password]').fill('123')
    await page.getByText('Simpan Akun').click()
    await poll(() => h.tab.alerts).toEqual(['Password minimal 6 karakter'])
    await page.locator('input[name=password]').fill('123456')
    await page.getByText('Simpan Akun').click()
    await poll(() => page.getByText('Tambah Akun Baru').count()).toBe(0)
    expect(h.cloud.callsTo('/users').filter((c) => c.method === 'POST').map((c) => c.body)).toEqual([
      { username: 'kasir3', password: '123456', role: 'kasir' },
    ])

    await row('kasir1').getByText('Edit').click()
    expect(await page.getByText('(Kosongi jika tidak diubah)').count()).toBe(1)
    await page.locator('select[name=role]').selectOption('admin')
    await page.getByText('Simpan Akun').click()
    await poll(() => page.getByText('Perbarui Akun').count()).toBe(0)
    expect(h.cloud.callsTo('/users/11').map((c) => [c.method, c.body])).toEqual([
      ['PUT', { username: 'kasir1', password: '', role: 'admin' }],
    ])

    await row('kasir1').getByText('Hapus').click()
    await poll(() => h.cloud.callsTo('/users/11').length).toBe(2)
    expect(h.tab.alerts.at(-1)).toBe('Hapus pengguna ini secara permanen?')
    expect(h.cloud.callsTo('/users/11')[1]!.method).toBe('DELETE')
  })

  it('opens a cashier on the printer tab with only that entry in the menu; RawBT is ready without a probe', async () => {
    await answerSettings(h.cloud, h.tab.context, storedSettings())
    await h.signedInAs('toko-utama', 'kasir1')
    const { page } = h.tab
    await page.evaluate(() => localStorage.setItem('print_method', 'desktop'))
    const probes: string[] = []
    page.on('request', (request) => {
      if (request.url().includes(':12348/')) probes.push(request.url())
    })
    await page.goto(h.origin + '/settings')
    await poll(() => page.getByText('Konfigurasi Printer Thermal').count()).toBe(1)
    expect(await page.locator('.side-menu .tab').allTextContents()).toEqual(['🖨️ Printer'])
    expect(h.cloud.callsTo('/users')).toEqual([])
    await poll(() => probes.length > 0).toBe(true)
    // The desktop check has finished when it has written its detail line.
    await poll(() => page.locator('.detail').count()).toBe(1)

    await page.locator('select[name=print_method]').selectOption('rawbt')
    await poll(() => page.getByTestId('connection').textContent()).toContain('Siap Mencetak')
    const seen = probes.length
    await page.getByText('Cek Ulang').click()
    await poll(() => page.getByTestId('connection').textContent()).toContain('Siap Mencetak')
    expect(probes.length).toBe(seen)
    expect((await h.storage()).print_method).toBe('rawbt')
  })
})
