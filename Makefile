# The two commands a fresh machine needs: `make run` and `make test`.
.PHONY: deps build run test asan bench install package clean

# Where `make install` puts the program; DESTDIR is honoured as well.
PREFIX ?= /usr/local

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake --preset default >/dev/null
	@cmake --build --preset default

run: build
	@if [ -x build/vantorel ]; then exec build/vantorel; \
	else echo "The program is not built yet: only the core library and its tests exist."; exit 1; fi

test: build
	@bash scripts/run-tests.sh

install: build
	@cmake --install build --prefix "$(PREFIX)"

# The Debian package build/vantorel_<version>_<arch>.deb of what `make install` installs, under /usr.
package: build
	@cmake --build build --target package

asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan
	@ctest --preset asan -j"$$(nproc)"

clean:
	@rm -rf build build-asan
