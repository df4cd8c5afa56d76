# The two commands of the README: `make run` and `make test`.
BUILD      ?= build
BUILD_ASAN ?= build-asan
BUILD_TSAN ?= build-tsan
BUILD_FUZZ ?= build-fuzz
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 60
FUZZ_ONLY  ?= *
CORPUS     ?= $(abspath ../shared/corpus)
RUN_FILE   ?= $(CORPUS)/type4-slaps.an2k

.PHONY: all deps build run test test-asan test-tsan fuzz bench package clean

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ ! -x $(BUILD)/app/vazizidiru ]; then \
	  $(BUILD)/tools/vazizidiru-cli dump $(RUN_FILE); \
	elif [ -z "$$DISPLAY$$WAYLAND_DISPLAY" ] && [ "$$(uname)" != Darwin ]; then \
	  $(BUILD)/app/vazizidiru --screenshot $(abspath $(BUILD))/vazizidiru-run.png $(if $(FILE),"$(FILE)",--demo) ; \
	  echo "No display: the window was rendered offscreen to $(abspath $(BUILD))/vazizidiru-run.png"; \
	else \
	  $(BUILD)/app/vazizidiru $(if $(FILE),"$(FILE)",--demo); \
	fi

# The plain C++ parts once more under AddressSanitizer and UndefinedBehaviorSanitizer.
$(BUILD_ASAN)/build.ninja:
	cmake -S . -B $(BUILD_ASAN) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DVAZI_SANITIZE=ON -DVAZI_WITH_QT=OFF -DVAZI_BENCH=OFF

test-asan: deps $(BUILD_ASAN)/build.ninja
	cmake --build $(BUILD_ASAN) -j $(JOBS)
	cd $(BUILD_ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# The same parts under ThreadSanitizer: the engine and decoder tests, and the
# passes that decode on several threads (reads and passes on several at once).
# The WSQ decoder's long single-threaded damage loops run under ASan only.
$(BUILD_TSAN)/build.ninja:
	cmake -S . -B $(BUILD_TSAN) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DVAZI_TSAN=ON -DVAZI_WITH_QT=OFF -DVAZI_BENCH=OFF

test-tsan: deps $(BUILD_TSAN)/build.ninja
	cmake --build $(BUILD_TSAN) -j $(JOBS)
	cd $(BUILD_TSAN) && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --output-on-failure -j $(JOBS) -E '^WsqRobustness\.' 

test: build test-asan test-tsan
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The Debian package, from the Release build.
package: build
	rm -f $(BUILD)/package/*.deb
	cpack --config $(BUILD)/CPackConfig.cmake -B $(abspath $(BUILD))/package
	@echo "The package: $$(ls $(abspath $(BUILD))/package/*.deb)"

bench: build
	@for b in $(BUILD)/bench/*; do [ -x "$$b" ] && "$$b"; done

$(BUILD_FUZZ)/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(BUILD_FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DVAZI_FUZZ=ON -DVAZI_TESTS=OFF -DVAZI_BENCH=OFF

# Each fuzz target runs FUZZ_SECONDS, seeded from the sample corpus and from
# fuzz/seeds/<target> where it has one.
fuzz: deps $(BUILD_FUZZ)/build.ninja
	cmake --build $(BUILD_FUZZ) -j $(JOBS) --target fuzz_all
	@set -e; for f in $(BUILD_FUZZ)/fuzz/fuzz_$(FUZZ_ONLY); do \
	  name=$$(basename $$f); work=$(BUILD_FUZZ)/corpus-$$name; mkdir -p $$work; \
	  seeds=$(CURDIR)/fuzz/seeds/$$name; [ -d $$seeds ] || seeds=; \
	  echo "== $$name ($(FUZZ_SECONDS) s)"; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=4096 -max_len=4194304 \
	    -artifact_prefix=$(BUILD_FUZZ)/$$name- $$work $(CORPUS) $$seeds; \
	done

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_TSAN) $(BUILD_FUZZ)
