#!/usr/bin/env python3
"""Builds the Debian package from a built tree, unpacks it into a scratch root and uses it.

    check_package.py BUILD_DIR [--deb FILE] [--keep]

Checks the control data (version, declared dependencies, each satisfiable here, none of them a
build or test package), that apt would install it on a system with nothing installed, the files a desktop needs, the desktop entry and software-centre
metadata (desktop-file-validate and appstreamcli where installed), and then runs the unpacked
kestrova-cli on one conversion per feature it lists, with a sample input of a type the feature
accepts. The unpacked binaries link only system libraries, so they run in place.
Exits 77 (skipped) when dpkg-deb or cpack is missing.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

SKIP = 77
WORD = 'KESTROVA'


def pdf_with_pages(lines_per_page):
    """A small PDF, one page per entry, each line set in 24 pt Helvetica."""
    objects = ['<< /Type /Catalog /Pages 2 0 R >>', None,
               '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>']
    kids = []
    for lines in lines_per_page:
        text = ''.join(f'1 0 0 1 72 {720 - 40 * i} Tm ({line}) Tj ' for i, line in enumerate(lines))
        content = f'BT /F1 24 Tf {text}ET'
        objects.append(f'<< /Length {len(content)} >>\nstream\n{content}\nendstream')
        kids.append(len(objects) + 1)
        objects.append(f'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] '
                       f'/Resources << /Font << /F1 3 0 R >> >> /Contents {len(objects)} 0 R >>')
    objects[1] = f'<< /Type /Pages /Kids [{" ".join(f"{k} 0 R" for k in kids)}] /Count {len(kids)} >>'
    out = bytearray(b'%PDF-1.4\n')
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += f'{number} 0 obj\n{body}\nendobj\n'.encode()
    xref = len(out)
    out += f'xref\n0 {len(objects) + 1}\n0000000000 65535 f \n'.encode()
    out += b''.join(f'{offset:010d} 00000 n \n'.encode() for offset in offsets)
    out += f'trailer\n<< /Size {len(objects) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n'.encode()
    return bytes(out)


def dxf_drawing():
    pairs = [(0, 'SECTION'), (2, 'ENTITIES'),
             (0, 'LINE'), (8, '0'), (10, 0), (20, 0), (11, 200), (21, 100),
             (0, 'TEXT'), (8, '0'), (10, 20), (20, 40), (40, 12), (1, WORD),
             (0, 'ENDSEC'), (0, 'EOF')]
    return ''.join(f'{code}\n{value}\n' for code, value in pairs).encode()


def caj_container():
    """A CAJ-like container: a header of its own, then the document as a whole PDF."""
    return b'CAJ\x00\x01' + bytes(60) + pdf_with_pages([[WORD, 'caj sample']]) + bytes(16)


def png_picture():
    """A 16 x 8 RGB PNG: a red left half beside a blue one."""
    import struct
    import zlib
    rows = b''.join(b'\x00' + (b'\xff\x00\x00' * 8) + (b'\x00\x00\xff' * 8) for _ in range(8))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 16, 8, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))


def docx_document():
    """A one-paragraph Word document: the three parts a reader needs."""
    import io
    import zipfile
    types = ('<?xml version="1.0" encoding="UTF-8"?>'
             '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
             '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Default Extension="xml" ContentType="application/xml"/>'
             '<Override PartName="/word/document.xml" ContentType="application/'
             'vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>')
    rels = ('<?xml version="1.0" encoding="UTF-8"?>'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
            'relationships/officeDocument" Target="word/document.xml"/></Relationships>')
    body = ('<?xml version="1.0" encoding="UTF-8"?>'
            '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">'
            f'<w:body><w:p><w:r><w:t>{WORD}</w:t></w:r></w:p></w:body></w:document>')
    out = io.BytesIO()
    with zipfile.ZipFile(out, 'w') as package:
        package.writestr('[Content_Types].xml', types)
        package.writestr('_rels/.rels', rels)
        package.writestr('word/document.xml', body)
    return out.getvalue()


# One sample (and a second, for features that join their inputs) per accepted input type; a
# feature is run on the first type of its list that has one here.
SAMPLES = {
    '.pdf': lambda: pdf_with_pages([[WORD, 'first page'], ['second page', 'alpha beta']]),
    '.dxf': dxf_drawing,
    '.caj': caj_container,
    '.png': png_picture,
    '.docx': docx_document,
}

# What every output of a given type begins with.
OUTPUT_MAGIC = {
    '.pdf': b'%PDF-', '.docx': b'PK\x03\x04', '.xlsx': b'PK\x03\x04', '.pptx': b'PK\x03\x04',
    '.dxf': b'0\nSECTION', '.txt': b'',
}


class Failures:
    def __init__(self):
        self.items = []

    def check(self, condition, message):
        if not condition:
            self.items.append(message)
        return condition


def run(cmd, **kwargs):
    return subprocess.run([str(c) for c in cmd], capture_output=True, text=True, **kwargs)


def build_deb(build_dir, work):
    out = work / 'cpack'
    result = run(['cpack', '-G', 'DEB', '--config', build_dir / 'CPackConfig.cmake', '-B', out])
    if result.returncode != 0:
        sys.exit(f'cpack failed:\n{result.stdout}\n{result.stderr}')
    debs = sorted(out.glob('*.deb'))
    if len(debs) != 1:
        sys.exit(f'cpack made {[d.name for d in debs]}, expected one .deb')
    return debs[0]


def control_fields(deb):
    text = run(['dpkg-deb', '-f', deb]).stdout
    fields = {}
    for line in text.splitlines():
        if line[:1] not in (' ', '\t') and ':' in line:
            key, value = line.split(':', 1)
            fields[key] = value.strip()
    return fields


def installed_version(package):
    result = run(['dpkg-query', '-W', '-f', '${db:Status-Abbrev} ${Version}', package])
    status, _, version = result.stdout.partition(' ')
    return version if result.returncode == 0 and status.startswith('ii') else None


def satisfied(clause):
    """Whether one alternative of a Depends clause ("a (>= 1) | b") is installed here."""
    for alternative in clause.split('|'):
        m = re.fullmatch(r'\s*([a-z0-9.+-]+)(?::\w+)?\s*(?:\((<<|<=|=|>=|>>)\s*([^)]+)\))?\s*',
                         alternative)
        if not m:
            continue
        version = installed_version(m.group(1))
        if version is None:
            continue
        if m.group(2) is None:
            return True
        op = {'<<': 'lt', '<=': 'le', '=': 'eq', '>=': 'ge', '>>': 'gt'}[m.group(2)]
        if run(['dpkg', '--compare-versions', version, op, m.group(3).strip()]).returncode == 0:
            return True
    return False


def check_control(fields, expected_version, with_ocr, failures):
    failures.check(fields.get('Package') == 'kestrova', f'Package is {fields.get("Package")!r}')
    failures.check(fields.get('Version') == expected_version,
                   f'Version {fields.get("Version")!r}, the CLI says {expected_version!r}')
    depends = [c.strip() for c in fields.get('Depends', '').split(',') if c.strip()]
    names = {re.split(r'[\s(:]', c, maxsplit=1)[0] for c in depends}
    # Libraries come from what the binaries link; fonts and recognition data are read at run time.
    wanted = ['libc6', 'fonts-wqy-zenhei', 'fonts-dejavu-core']
    wanted += ['tesseract-ocr-eng', 'tesseract-ocr-chi-sim', 'tesseract-ocr-osd'] if with_ocr else []
    for name in wanted:
        failures.check(name in names, f'Depends lacks {name}: {depends}')
    recommends = fields.get('Recommends', '')
    failures.check('libreoffice' in recommends, f'Recommends lacks libreoffice: {recommends!r}')
    failures.check(any(n.startswith('libqpdf') for n in names),
                   f'Depends lacks the libraries the binaries link: {depends}')
    for clause in depends:
        failures.check(not re.match(r'[^\s(|]*-dev\b', clause) and not clause.startswith('libgtest'),
                       f'Depends names a build package: {clause}')
        failures.check(satisfied(clause), f'Depends clause not satisfiable here: {clause}')


def check_clean_install(deb, work, failures):
    """apt resolves the package on a system with nothing installed (an empty dpkg status), from
    the archives this machine knows; skipped without apt's package lists."""
    lists = Path('/var/lib/apt/lists')
    if not shutil.which('apt-get') or not any(lists.glob('*_Packages*')):
        return
    empty = work / 'empty-status'
    empty.write_text('')
    result = run(['apt-get', 'install', '--simulate', '-o', f'Dir::State::status={empty}', deb])
    failures.check(result.returncode == 0 and re.search(r'^Inst kestrova ', result.stdout, re.M),
                   f'apt cannot install the package on a clean system:\n{result.stdout[-2000:]}'
                   f'{result.stderr[-2000:]}')


def check_files(root, with_window, with_ocr, failures):
    expected = ['usr/bin/kestrova-cli']
    if with_ocr:
        # Loaded by the programs from ../lib/kestrova when a page is to be read.
        expected.append('usr/lib/kestrova/libkestrova-ocr.so')
    if with_window:
        expected += ['usr/bin/kestrova', 'usr/share/applications/com.kestrova.app.desktop',
                     'usr/share/icons/hicolor/scalable/apps/com.kestrova.app.svg',
                     'usr/share/metainfo/com.kestrova.app.metainfo.xml']
    for rel in expected:
        failures.check((root / rel).is_file(), f'{rel} is not in the package')
    for binary in (root / 'usr/bin').glob('*'):
        dynamic = run(['readelf', '-d', binary]).stdout
        failures.check('RPATH' not in dynamic and 'RUNPATH' not in dynamic,
                       f'{binary.name} carries a library path from the build')
        sections = run(['readelf', '-S', binary]).stdout
        failures.check('.debug_info' not in sections, f'{binary.name} is not stripped')


def check_metadata(root, failures):
    desktop = root / 'usr/share/applications/com.kestrova.app.desktop'
    metainfo = root / 'usr/share/metainfo/com.kestrova.app.metainfo.xml'
    if desktop.is_file() and shutil.which('desktop-file-validate'):
        result = run(['desktop-file-validate', desktop])
        failures.check(result.returncode == 0 and 'error' not in result.stdout.lower(),
                       f'desktop-file-validate: {result.stdout}{result.stderr}')
    if metainfo.is_file() and shutil.which('appstreamcli'):
        result = run(['appstreamcli', 'validate', '--no-net', '--explain', metainfo])
        failures.check(result.returncode == 0, f'appstreamcli validate: {result.stdout}{result.stderr}')


# Features that cannot run on a plain sample: the options they need, and the feature whose
# output they take as input (unlocking needs a locked file).
NEEDS = {
    'pdfprotect': {'options': {'user_password': 'k3strova-test'}},
    'pdfunlock': {'options': {'password': 'k3strova-test'}, 'input_from': 'pdfprotect'},
    'pdfstamp': {'options': {'text': WORD}},
    # Laid out by LibreOffice, which the package only recommends.
    'office2pdf': {'program': 'soffice'},
}


def check_conversions(cli, work, failures):
    listing = run([cli, '--list', '--json'])
    if not failures.check(listing.returncode == 0, f'--list --json failed: {listing.stderr}'):
        return
    features = json.loads(listing.stdout)
    failures.check(len(features) > 0, 'the packaged CLI lists no feature')
    samples = work / 'samples'
    samples.mkdir()
    written = {}
    for feature in features:
        ext = next((e for e in feature['accept'] if e in SAMPLES), None)
        if not failures.check(ext is not None,
                              f'{feature["id"]}: no sample for {feature["accept"]} (add one to SAMPLES)'):
            continue
        count = 2 if feature['joinsInputs'] else 1
        inputs = []
        for i in range(count):
            path = samples / f'sample{i + 1}{ext}'
            if not path.exists():
                path.write_bytes(SAMPLES[ext]())
            inputs.append(path)
        needs = NEEDS.get(feature['id'], {})
        if 'program' in needs and not shutil.which(needs['program']):
            print(f'{feature["id"]}: skipped, {needs["program"]} is not installed')
            continue
        if 'input_from' in needs:
            inputs = written.get(needs['input_from'], [])[:1]
            if not failures.check(inputs, f'{feature["id"]}: no {needs["input_from"]} output to use'):
                continue
        options = [arg for key, value in needs.get('options', {}).items()
                   for arg in ('--option', f'{key}={value}')]
        out = work / 'out' / feature['id']
        result = run([cli, feature['id'], *inputs, '-o', out, *options, '--json'], timeout=300)
        if not failures.check(result.returncode == 0,
                              f'{feature["id"]} failed ({result.returncode}): {result.stderr.strip()}'):
            continue
        outputs = [Path(p) for p in json.loads(result.stdout)['outputs']]
        failures.check(outputs, f'{feature["id"]} wrote nothing')
        for path in outputs:
            data = path.read_bytes() if path.is_file() else b''
            magic = OUTPUT_MAGIC.get(path.suffix.lower())
            failures.check(data and (magic is None or data.startswith(magic)),
                           f'{feature["id"]}: {path.name} is empty or not a {path.suffix} file')
        written[feature['id']] = outputs
    return written


def check_recognition(cli, work, written, failures):
    """The recognition data the package depends on is found: words come back from a scan.
    Only for builds with real page images and recognition."""
    scans = written.get('pdf2scan')
    if not scans or 'pdf2ocr' not in written or not shutil.which('pdftotext'):
        return
    before = run(['pdftotext', scans[0], '-']).stdout
    failures.check(WORD not in before, 'pdf2scan left the text selectable')
    result = run([cli, 'pdf2ocr', scans[0], '-o', work / 'ocr', '--json'], timeout=300)
    if failures.check(result.returncode == 0, f'pdf2ocr on a scan failed: {result.stderr.strip()}'):
        output = json.loads(result.stdout)['outputs'][0]
        text = run(['pdftotext', output, '-']).stdout
        failures.check(WORD in text.upper(), f'pdf2ocr did not read {WORD} from the scan: {text!r}')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('build_dir', type=Path)
    parser.add_argument('--deb', type=Path, help='check this package instead of making one')
    parser.add_argument('--keep', action='store_true', help='keep the scratch folder')
    args = parser.parse_args()
    for tool in ('dpkg-deb', 'cpack', 'readelf'):
        if not shutil.which(tool):
            print(f'SKIP: {tool} is not installed')
            return SKIP
    build_dir = args.build_dir.resolve()
    cache = (build_dir / 'CMakeCache.txt').read_text()
    with_window = (build_dir / 'kestrova').is_file()
    def enabled(option):
        return re.search(rf'^{option}:BOOL=(ON|1|TRUE|YES|Y)$', cache, re.M | re.I) is not None
    with_ocr = enabled('KESTROVA_WITH_OCR')

    work = Path(tempfile.mkdtemp(prefix='kestrova-package-'))
    try:
        deb = args.deb.resolve() if args.deb else build_deb(build_dir, work)
        root = work / 'root'
        result = run(['dpkg-deb', '-x', deb, root])
        if result.returncode != 0:
            sys.exit(f'dpkg-deb -x failed: {result.stderr}')
        failures = Failures()
        cli = root / 'usr/bin/kestrova-cli'
        version = run([cli, '--version']).stdout.split()
        check_control(control_fields(deb), version[-1] if version else '', with_ocr, failures)
        check_clean_install(deb, work, failures)
        check_files(root, with_window, with_ocr, failures)
        check_metadata(root, failures)
        written = check_conversions(cli, work, failures) or {}
        if with_ocr and enabled('KESTROVA_WITH_RASTER'):
            check_recognition(cli, work, written, failures)
        print(f'{deb.name}: {len(written)} features converted from the unpacked package')
        for message in failures.items:
            print(f'FAIL: {message}')
        return 1 if failures.items else 0
    finally:
        if args.keep:
            print(f'kept {work}')
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
