import { describe, expect, it } from 'vitest'
import { AxiosError, AxiosHeaders } from 'axios'
import {
  contentErrorText,
  contentValueText,
  formatJoined,
  formatPrice,
  publishedAtField,
  publishedAtToSend,
  toggleQuestion,
  uploadPercent,
} from './superadmin'

function answered(data: unknown): AxiosError {
  const config = { headers: new AxiosHeaders() }
  return new AxiosError('Request failed with status code 422', 'ERR_BAD_REQUEST', config, null, {
    status: 422,
    statusText: '',
    headers: {},
    config,
    data,
  })
}

describe('store console texts', () => {
  it.each([
    ['an active store is switched off', true, 'Yakin ingin nonaktifkan toko "Warung Sari"?'],
    ['an inactive store is switched on', false, 'Yakin ingin aktifkan toko "Warung Sari"?'],
  ])('%s', (_, active, question) => {
    expect(toggleQuestion('Warung Sari', active)).toBe(question)
  })

  it.each([
    ['a service time', '2025-01-31T10:00:00+07:00', '31 Jan 2025'],
    ['a single-digit day', '2025-03-05T10:00:00+07:00', '05 Mar 2025'],
    ['nothing', null, '-'],
    ['an unreadable text', 'kemarin', '-'],
  ])('joined date of %s', (_, value, shown) => {
    expect(formatJoined(value)).toBe(shown)
  })

  it.each([
    ['a price', 1250000, 'Rp 1.250.000'],
    ['no price', undefined, 'Rp 0'],
    ['a decimal text', '35000', 'Rp 35.000'],
  ])('price of %s', (_, value, shown) => {
    expect(formatPrice(value)).toBe(shown)
  })
})

describe('content forms', () => {
  it.each([
    ['nothing', null, ''],
    ['a text', 'Halo', 'Halo'],
    ['a number', 12, '12'],
    ['a structure', { items: [1, 2] }, '{"items":[1,2]}'],
  ])('a loaded value of %s is edited as text', (_, value, text) => {
    expect(contentValueText(value)).toBe(text)
  })

  it.each([
    ['a stored time', '2025-01-31T09:30:00', '2025-01-31T09:30', '2025-01-31 09:30'],
    ['no time', null, '', null],
  ])('published_at of %s', (_, loaded, field, sent) => {
    expect(publishedAtField(loaded)).toBe(field)
    expect(publishedAtToSend(field)).toBe(sent)
  })

  it.each([
    ['half way', 50, 100, 50],
    ['rounded', 1, 3, 33],
    ['total unknown', 10, 0, null],
  ])('upload progress %s', (_, loaded, total, percent) => {
    expect(uploadPercent(loaded, total)).toBe(percent)
  })

  it.each([
    ['the answer message', answered({ message: 'Slug sudah dipakai' }), 'Slug sudah dipakai'],
    ['the error text without one', answered({}), 'Request failed with status code 422'],
    ['the fallback for anything else', 'x', 'Terjadi kesalahan'],
  ])('error text: %s', (_, failure, text) => {
    expect(contentErrorText(failure)).toBe(text)
  })
})
