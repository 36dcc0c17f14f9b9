// The import template offered for download: the header row the service reads
// and one example row. No byte-order mark, no line break after the last line.

export const TEMPLATE_FILE_NAME = 'template_stok_produk.csv'
export const TEMPLATE_CONTENT_TYPE = 'text/csv;charset=utf-8;'

export function productTemplateCsv(): string {
  return [
    'barcode,nama_barang,harga_beli_modal,harga_jual,stok_rak,stok_gudang',
    '8999881234567,Sabun Mandi Lifebuoy,3500,5000,10,50',
  ].join('\n')
}
