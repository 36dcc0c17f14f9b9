// The lists of the reports centre and the vault deposit. Every list is
// fetched whole, newest first; the screen filters in the page.
import { prepareLists, type ReportLists } from '@/lib/reports'
import { cloud } from './client'

async function data(path: string): Promise<unknown> {
  return (await cloud.get<unknown>(path)).data
}

/** All eight lists at once; rejects with the first failure, so none is half-updated. */
export async function loadReportLists(): Promise<ReportLists> {
  const [vault, vaultLedger, drawerLedger, shifts, users, orders, stockMoves, products] = await Promise.all([
    data('/vault'),
    data('/vault/transactions'),
    data('/cashier-transactions'),
    data('/sessions'),
    data('/users'),
    data('/orders'),
    data('/stock-mutations'),
    data('/products'),
  ])
  return prepareLists({ vault, vaultLedger, drawerLedger, shifts, users, orders, stockMoves, products })
}

export interface Deposit {
  amount: number
  description: string
  /** The signed-in user; the service takes the caller from the token. */
  created_by: number
}

export async function depositToVault(deposit: Deposit): Promise<void> {
  await cloud.post('/vault/deposit', deposit)
}
