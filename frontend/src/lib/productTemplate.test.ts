import { describe, expect, it } from 'vitest'
import { productTemplateCsv } from './productTemplate'
import { newRequestKey } from './requestKey'

describe('productTemplateCsv', () => {
  it('is two lines joined by one line feed, without a byte-order mark or a final break', () => {
    expect(productTemplateCsv()).toBe(
      'barcode,nama_barang,harga_beli_modal,harga_jual,stok_rak,stok_gudang\n8999881234567,Sabun Mandi Lifebuoy,3500,5000,10,50',
    )
  })
})

describe('newRequestKey', () => {
  it('makes a different 32-digit hex key each time', () => {
    const a = newRequestKey()
    expect(a).toMatch(/^[0-9a-f]{32}$/)
    expect(newRequestKey()).not.toBe(a)
  })
})
