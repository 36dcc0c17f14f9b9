// Reading a 10,000-row product list, as the import call does before it
// stores anything: a semicolon CSV with rupiah texts, and an XLSX workbook
// with numbers stored as numbers.
//   build/bench/import_parse_bench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

#include "cloud/import/import_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xlsx_builder.h"

namespace dagamora::cloud {
namespace {

constexpr int kRows = 10'000;

std::string Barcode(int i) { return std::to_string(8990000000000LL + i); }

void CheckRows(benchmark::State& state, const Result<ImportSheet>& sheet) {
  if (!sheet.ok()) {
    state.SkipWithError(sheet.status().message().c_str());
  } else if (sheet->rows.size() != static_cast<size_t>(kRows)) {
    state.SkipWithError("wrong row count");
  }
}

void BM_Csv10k(benchmark::State& state) {
  std::string text = "barcode;nama_barang;harga_beli_modal;harga_jual;stok_rak;stok_gudang\r\n";
  for (int i = 0; i < kRows; ++i) {
    text += Barcode(i) + ";Produk Contoh Nomor " + std::to_string(i) + ";Rp " +
            std::to_string(1 + i % 90) + ".500;Rp " + std::to_string(2 + i % 90) + ".250,50;" +
            std::to_string(i % 50) + ";" + std::to_string(i % 200) + "\r\n";
  }
  for (auto _ : state) {
    Result<ImportSheet> sheet = ParseImportBytes(text, "produk.csv");
    CheckRows(state, sheet);
    benchmark::DoNotOptimize(sheet);
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_Csv10k)->Unit(benchmark::kMillisecond);

void BM_Xlsx10k(benchmark::State& state) {
  using testing::Number;
  using testing::Text;
  testing::TempDir dir;
  std::string path = dir.File("produk.xlsx");
  testing::XlsxSheet sheet{"Produk",
                           {{Text("barcode"), Text("nama_barang"), Text("harga_beli_modal"),
                             Text("harga_jual"), Text("stok_rak"), Text("stok_gudang")}}};
  for (int i = 0; i < kRows; ++i) {
    sheet.rows.push_back({Number(Barcode(i)), Text("Produk Contoh Nomor " + std::to_string(i)),
                          Number(std::to_string(1000 + i)), Number(std::to_string(1500 + i)),
                          Number(std::to_string(i % 50)), Number(std::to_string(i % 200))});
  }
  if (!testing::WriteWorkbook(path, {sheet})) {
    state.SkipWithError("cannot write the workbook");
    return;
  }
  for (auto _ : state) {
    Result<ImportSheet> parsed = ParseImportFile(path, "produk.xlsx");
    CheckRows(state, parsed);
    benchmark::DoNotOptimize(parsed);
  }
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  state.counters["bytes"] = static_cast<double>(in.tellg());
}
BENCHMARK(BM_Xlsx10k)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dagamora::cloud

BENCHMARK_MAIN();
