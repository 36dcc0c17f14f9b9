import { afterEach, describe, expect, it } from 'vitest'
import { cloud } from './client'
import { importProducts, moveStock } from './products'
import { failureText, needsSetup } from './failure'
import { fakeHttp, type Reply } from '@/test/fakeHttp'

const adapter = cloud.defaults.adapter
afterEach(() => {
  cloud.defaults.adapter = adapter
})

function answer(reply: Reply) {
  const http = fakeHttp(() => reply)
  cloud.defaults.adapter = http.adapter
  return http
}

async function failureOf(reply: Reply): Promise<unknown> {
  answer(reply)
  return moveStock(1, 'G->R', 1).then(
    () => null,
    (failure: unknown) => failure,
  )
}

describe('product calls', () => {
  it('moves stock as a relative operation on the product', async () => {
    const http = answer({ status: 200, data: { id: 7 } })
    await moveStock(7, 'SUP->G', 12)
    expect(http.seen[0]).toMatchObject({ method: 'POST', url: '/products/7/stock-moves', data: { direction: 'SUP->G', quantity: 12 } })
  })

  it('posts the chosen file unchanged as the multipart part "file", with its key and a 60 s time-out', async () => {
    let timeout: number | undefined
    const http = answer({ status: 200, data: { imported: 2 } })
    const seen = http.adapter
    cloud.defaults.adapter = (config) => {
      timeout = config.timeout
      return seen(config)
    }
    const file = new File([new Uint8Array([0x50, 0x4b, 3, 4])], 'produk.xlsx')
    expect(await importProducts(file, 'key-1')).toEqual({ imported: 2 })
    const request = http.seen[0]!
    expect(request.url).toBe('/products/import')
    expect(request.headers['Idempotency-Key']).toBe('key-1')
    expect(request.data).toBeInstanceOf(FormData)
    expect((request.data as FormData).get('file')).toBe(file)
    expect(timeout).toBe(60_000)
  })
})

describe('failure texts', () => {
  it.each([
    ["the service's message", { status: 409, data: { message: 'Stok rak tidak mencukupi!' } }, 'Stok rak tidak mencukupi!', false],
    ['the transport text without a message', { status: 500, data: '<html>' }, 'Request failed with status code 500', false],
    ['no answer at all', 'no-answer', 'Network Error', false],
    ['a store that needs setting up', { status: 404, data: { message: 'Atur toko', needs_setup: true } }, 'Atur toko', true],
    ['a plain 404', { status: 404, data: { message: 'Tidak ada' } }, 'Tidak ada', false],
  ] as const)('%s', async (_, reply, text, setup) => {
    const failure = await failureOf(reply)
    expect(failureText(failure)).toBe(text)
    expect(needsSetup(failure)).toBe(setup)
  })
})
