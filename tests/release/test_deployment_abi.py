"""The hand-declared interfaces of the deployment service (menu/win32/deployment_abi.h): each IID
of a parameterized interface is the one the Windows Runtime computes from its signature."""
import re
import uuid

from conftest import ROOT

HEADER = ROOT / "menu" / "win32" / "deployment_abi.h"
# The namespace of the Windows Runtime's parameterized interface IDs.
WINRT_PINTERFACE_NAMESPACE = uuid.UUID("11f47ad5-7b73-42c0-abae-878b1e16adee")


def guid_of(initializer):
    """A C GUID initializer {0x..., 0x..., 0x..., {0x.., ...}} as a UUID."""
    numbers = [int(part, 16) for part in re.findall(r"0x([0-9a-fA-F]+)", initializer)]
    data1, data2, data3, *data4 = numbers
    return uuid.UUID(bytes=data1.to_bytes(4, "big") + data2.to_bytes(2, "big") + data3.to_bytes(2, "big") + bytes(data4))


def declared_signatures():
    """(name, signature, declared IID) for every IID that follows a "// signature:" line."""
    text = HEADER.read_text(encoding="utf-8")
    return [(name, signature, guid_of(initializer)) for signature, name, initializer in
            re.findall(r"// signature: (\S+)\n(?://[^\n]*\n)*constexpr GUID (\w+) = (\{[^;]*\});", text)]


def test_the_rule_gives_a_documented_iid():
    # IIterable<String>, as Windows.Foundation.Collections documents it.
    assert uuid.uuid5(WINRT_PINTERFACE_NAMESPACE, "pinterface({faa585ea-6214-4217-afda-7f46de5869b3};string)") == \
        uuid.UUID("e2fcc7c1-3bfc-5a0b-b2b0-72e769d1cb7e")


def test_every_parameterized_iid_is_computed_from_its_signature():
    found = declared_signatures()
    assert {name for name, _, _ in found} == {"kIDeploymentOperation", "kIPackageIterator", "kIPackageIterable"}
    for name, signature, declared in found:
        assert uuid.uuid5(WINRT_PINTERFACE_NAMESPACE, signature) == declared, name
        # Every argument interface named in the signature is declared with the IID it gives it.
        declared_iids = {guid_of(initializer) for initializer in
                         re.findall(r"constexpr GUID \w+ = (\{[^;]*\});", HEADER.read_text(encoding="utf-8"))}
        for inner in re.findall(r"\{([0-9a-f-]{36})\}", signature)[1:]:
            assert uuid.UUID(inner) in declared_iids, (name, inner)
