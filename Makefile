# Entry points: build, test, test SANITIZE=address|thread, fuzz, fuzz-afl, bench, bench-NAME, demo.
SANITIZE ?=
FUZZ_SECONDS ?= 300
JOBS ?= $(shell nproc)

ifeq ($(SANITIZE),)
BUILD_DIR ?= build/dev
else
BUILD_DIR ?= build/$(SANITIZE)
endif

# ccache hits across clones in other folders need paths relative to the checkout.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true
export CCACHE_MAXSIZE ?= 20G
export TSAN_OPTIONS ?= suppressions=$(CURDIR)/scripts/tsan.supp

.PHONY: deps build test fuzz fuzz-afl bench clean format demo update-goldens

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DQUARNEL_SANITIZE=$(SANITIZE) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD_DIR) -j $(JOBS) --output-on-failure --timeout 600

fuzz: deps
	@cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DQUARNEL_FUZZ=ON >/dev/null
	@cmake --build build/fuzz -j $(JOBS)
	@set -e; for f in build/fuzz/fuzz/fuzz_*; do \
	  name=$$(basename $$f); mkdir -p build/fuzz/corpus/$$name; \
	  echo "== $$name for $(FUZZ_SECONDS) s"; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 build/fuzz/corpus/$$name; \
	done

# The same targets under AFL++ with ASan (outside CI): FUZZ_TARGET names one
# (for example rhai), seeds come from its corpus folder when it has one.
FUZZ_TARGET ?= rhai
fuzz-afl: deps
	@AFL_USE_ASAN=1 cmake -S . -B build/afl -G Ninja -DCMAKE_CXX_COMPILER=afl-clang-fast++ -DQUARNEL_FUZZ=ON >/dev/null
	@AFL_USE_ASAN=1 cmake --build build/afl -j $(JOBS) --target fuzz_$(FUZZ_TARGET)
	@mkdir -p build/afl/in/$(FUZZ_TARGET) build/afl/out
	@if [ -d plugins/testdata/$(FUZZ_TARGET)_corpus ]; then cp plugins/testdata/$(FUZZ_TARGET)_corpus/* build/afl/in/$(FUZZ_TARGET)/; fi
	@[ -n "$$(ls build/afl/in/$(FUZZ_TARGET))" ] || echo 1 > build/afl/in/$(FUZZ_TARGET)/seed
	@AFL_SKIP_CPUFREQ=1 AFL_NO_UI=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 afl-fuzz -V $(FUZZ_SECONDS) -m none \
	  -i build/afl/in/$(FUZZ_TARGET) -o build/afl/out/$(FUZZ_TARGET) -- build/afl/fuzz/fuzz_$(FUZZ_TARGET)
	@ls build/afl/out/$(FUZZ_TARGET)/default/crashes | grep -v README || echo "fuzz-afl: no crashes"

# Rewrites the golden screenshots of the desktop program after a deliberate
# change of its look; look at them before committing.
update-goldens: build
	@QUARNEL_UPDATE_GOLDENS=1 ctest --test-dir $(BUILD_DIR) -R 'ShellGolden|CrawlGolden|DialogGolden' --output-on-failure
	@ls app/testdata/goldens

# The sample site served on loopback and crawled by quarnel-cli into a fresh
# data directory; then the crawl's findings.
demo: build
	@$(BUILD_DIR)/bin/quarnel-demo $(BUILD_DIR)/demo-data

bench: build
	@set -e; for b in $(BUILD_DIR)/bench/bench_*; do echo "== $$(basename $$b)"; $$b; done

bench-%: build
	@$(BUILD_DIR)/bench/bench_$(subst -,_,$*)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
