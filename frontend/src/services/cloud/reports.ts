// The lists of the reports centre and the vault deposit. The dated lists
// (ledgers, shifts, orders with their lines, stock movements) are asked for
// the days the screen filters on; users, products and the vault balance
// whole. The screen filters in the page within what came.
import { dayQuery, prepareDatedLists, prepareLists, type DatedLists, type DayRange, type ReportLists } from '@/lib/reports'
import { cloud } from './client'

async function data(path: string): Promise<unknown> {
  return (await cloud.get<unknown>(path)).data
}

function datedData(days: DayRange): Promise<unknown[]> {
  const query = dayQuery(days)
  return Promise.all([
    data('/vault/transactions' + query),
    data('/cashier-transactions' + query),
    data('/sessions' + query),
    data('/orders' + query),
    data('/stock-mutations' + query),
  ])
}

/** All eight lists at once; rejects with the first failure, so none is half-updated. */
export async function loadReportLists(days: DayRange): Promise<ReportLists> {
  const [dated, vault, users, products] = await Promise.all([datedData(days), data('/vault'), data('/users'), data('/products')])
  const [vaultLedger, drawerLedger, shifts, orders, stockMoves] = dated
  return prepareLists({ vault, vaultLedger, drawerLedger, shifts, users, orders, stockMoves, products })
}

/** The five dated lists for other days; rejects with the first failure. */
export async function loadDatedLists(days: DayRange): Promise<DatedLists> {
  const [vaultLedger, drawerLedger, shifts, orders, stockMoves] = await datedData(days)
  return prepareDatedLists({ vaultLedger, drawerLedger, shifts, orders, stockMoves })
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
