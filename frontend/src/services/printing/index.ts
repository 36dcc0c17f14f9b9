export { printReceipt, currentPrintMethod, failureText, type PrintOptions } from './dispatch'
export {
  checkBridgeStatus,
  isBridgeOnline,
  bridgeConfig,
  bridgeBaseUrls,
  describeBridgeError,
  bridgePrintReceipt,
  bridgeKickDrawer,
  bridgePrintSessionOpen,
  bridgePrintSessionClose,
  type BridgeStatus,
} from './bridge'
export { buildReceiptHtml, buildRawBtText, rawBtUrl, escapeHtml } from './receipts'
export type { Sale, SaleItem } from './sale'
export { printOpenSlip, printCloseSlip, type OpenSlip, type CloseSlip } from './slips'
