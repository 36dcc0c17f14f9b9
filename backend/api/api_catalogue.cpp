// The catalogue's bound methods: straight to ProductService, except
// ImportExcel, which first asks the user for the file.
#include "backend/api/api.h"
#include "backend/platform/shell/shell.h"

namespace dagamora {

Result<std::vector<Product>> API::GetProducts() { return services_.product_service->GetProducts(); }

Status API::CreateProduct(Product product) {
  return services_.product_service->CreateProduct(product);
}

Status API::UpdateProduct(Product product) {
  return services_.product_service->UpdateProduct(product);
}

Status API::UpdateProductStock(Product product) {
  return services_.product_service->UpdateProductStock(product);
}

Status API::DeleteProduct(int64_t id) { return services_.product_service->DeleteProduct(id); }

Result<std::vector<Category>> API::GetCategories() {
  return services_.product_service->GetCategories();
}

Result<std::vector<StockMutation>> API::GetStockMutations() {
  return services_.product_service->GetStockMutations();
}

Status API::RecordStockMutation(StockMutation mutation) {
  return services_.product_service->RecordStockMutation(mutation);
}

Status API::BulkImportProducts(std::vector<Product> products) {
  return services_.product_service->BulkImport(products);
}

Status API::ImportExcel() {
  if (ctx_ == nullptr) return Status::Error("jendela aplikasi belum siap");
  OpenDialogOptions dialog;
  dialog.title = "Pilih File Excel Produk";
  dialog.filters = {
      {"Excel 2007+ (*.xlsx)", "*.xlsx"},
      {"Excel Legacy (*.xls)", "*.xls"},
      {"Semua File Excel", "*.xlsx;*.xls"},
  };
  Result<std::string> path = ctx_->OpenFileDialog(dialog);
  if (!path.ok()) return path.status();
  if (path->empty()) return Status::Error("CANCELLED");
  ShellContext* ctx = ctx_;
  return services_.product_service->ImportExcel(
      *path, [ctx](int percent) { ctx->EmitEvent(kImportProgressEvent, percent); });
}

}  // namespace dagamora
