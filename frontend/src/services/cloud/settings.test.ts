import { afterEach, describe, expect, it } from 'vitest'
import { AxiosError } from 'axios'
import { cloud } from './client'
import { saveFailureText, saveSettings } from './settings'
import { fakeHttp } from '@/test/fakeHttp'

const original = cloud.defaults.adapter
afterEach(() => {
  cloud.defaults.adapter = original
})

describe('saveSettings', () => {
  it.each([
    ['a chosen file goes as the part receipt_logo', 'logos/old.png', true, 'file'],
    ['a removed logo goes as an empty text part', '', false, ''],
    ['an untouched logo sends no part', 'logos/old.png', false, null],
  ] as const)('%s', async (_, stored, chosen, expected) => {
    const http = fakeHttp(() => ({ status: 200, data: { store_name: 'Toko' } }))
    cloud.defaults.adapter = http.adapter
    const file = new File([new Uint8Array([0x89, 0x50])], 'logo.png', { type: 'image/png' })

    const saved = await saveSettings({ store_name: 'Toko', cash_drawer_enabled: false, receipt_logo: stored }, chosen ? file : null)

    expect(saved).toEqual({ store_name: 'Toko' })
    const form = http.seen[0]!.data as FormData
    expect([...form.keys()].slice(0, 2)).toEqual(['store_name', 'cash_drawer_enabled'])
    expect(form.get('cash_drawer_enabled')).toBe('0')
    const logo = form.get('receipt_logo')
    expect(logo instanceof File ? 'file' : logo).toBe(expected)
    expect(String(http.seen[0]!.headers['Content-Type'])).toMatch(/^multipart\/form-data/)
  })
})

describe('saveFailureText', () => {
  function refusal(data: unknown) {
    return new AxiosError('Request failed with status code 422', 'ERR', undefined, {}, {
      status: 422, statusText: '', data, headers: {}, config: {} as never,
    })
  }
  it.each([
    ['the message and every field message, one per line',
      refusal({ message: 'Data tidak valid', errors: { store_name: ['Nama toko wajib diisi'], tax_rate: ['Pajak harus angka 0 sampai 100'] } }),
      'Data tidak valid:\nNama toko wajib diisi\nPajak harus angka 0 sampai 100'],
    ['the message alone', refusal({ message: 'Akses ditolak' }), 'Akses ditolak'],
    ['the error text without an answer', new Error('Network Error'), 'Network Error'],
  ])('%s', (_, failure, expected) => {
    expect(saveFailureText(failure)).toBe(expected)
  })
})
