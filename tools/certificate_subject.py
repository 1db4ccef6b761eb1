"""A certificate's subject as Windows writes it: CertNameToStr with CERT_X500_NAME_STR, the text
that Windows compares with a package manifest's Publisher before it registers the package.

openssl's own forms (RFC 2253 and its one-line form) differ from it: they escape with a backslash
where Windows quotes, and name attributes (serialNumber, jurisdictionC, businessCategory) that
Windows writes as SERIALNUMBER or as OID.<dotted>. So the subject is read here from the
certificate's own bytes (DER) and written by Windows' rules:
- relative names last to first (as Windows lists a subject, most specific first), joined by ", ";
  the attributes of a multi-valued one in their encoded order, joined by " + ";
- each attribute by Windows' short name, any other as OID.<dotted>;
- a value holding , + = " < > # ; or a line break, or with a space at either end, in double
  quotes, each " inside it doubled.

Usage: certificate_subject.py CERTIFICATE.pem   prints the Publisher of packages it signs
"""
import base64
import re
import sys

# The short names that Windows writes, by object identifier (the X.500 keys of CertStrToName).
SHORT_NAMES = {
    "2.5.4.3": "CN",
    "2.5.4.4": "SN",
    "2.5.4.5": "SERIALNUMBER",
    "2.5.4.6": "C",
    "2.5.4.7": "L",
    "2.5.4.8": "S",
    "2.5.4.9": "STREET",
    "2.5.4.10": "O",
    "2.5.4.11": "OU",
    "2.5.4.12": "T",
    "2.5.4.13": "Description",
    "2.5.4.17": "PostalCode",
    "2.5.4.18": "POBox",
    "2.5.4.20": "Phone",
    "2.5.4.24": "X21Address",
    "2.5.4.42": "G",
    "2.5.4.43": "I",
    "2.5.4.46": "dnQualifier",
    "1.2.840.113549.1.9.1": "E",
    "0.9.2342.19200300.100.1.25": "DC",
}

# The string types a name's value may have, and how each is decoded.
STRING_TYPES = {
    0x0C: "utf-8",  # UTF8String
    0x12: "ascii",  # NumericString
    0x13: "ascii",  # PrintableString
    0x14: "latin-1",  # TeletexString, as Windows reads it
    0x16: "ascii",  # IA5String
    0x1A: "ascii",  # VisibleString
    0x1C: "utf-32-be",  # UniversalString
    0x1E: "utf-16-be",  # BMPString
}
SEQUENCE, SET, OBJECT_IDENTIFIER = 0x30, 0x31, 0x06
QUOTED_WHEN_HELD = set(',+="<>#;\n\r')


class SubjectError(ValueError):
    """A subject that Windows' form cannot be written for: the message names the attribute."""


def read_element(data, at):
    """One DER element at data[at:]: (tag, content, where the next element starts)."""
    if at + 2 > len(data):
        raise SubjectError("the certificate ends inside an element")
    tag, length, at = data[at], data[at + 1], at + 2
    if length & 0x80:
        count = length & 0x7F
        if count == 0 or count > 4 or at + count > len(data):
            raise SubjectError("the certificate has an element length DER does not allow")
        length, at = int.from_bytes(data[at:at + count], "big"), at + count
    if at + length > len(data):
        raise SubjectError("the certificate ends inside an element")
    return tag, data[at:at + length], at + length


def elements(data):
    """The elements that follow one another in data: (tag, content) each."""
    found, at = [], 0
    while at < len(data):
        tag, content, at = read_element(data, at)
        found.append((tag, content))
    return found


def dotted(identifier):
    numbers, value = [], 0
    for byte in identifier:
        value = value << 7 | byte & 0x7F
        if not byte & 0x80:
            numbers.append(value)
            value = 0
    first = min(numbers[0] // 40, 2)
    return ".".join(str(number) for number in [first, numbers[0] - 40 * first] + numbers[1:])


def subject_name(der):
    """The subject (an X.501 Name's content) of a DER certificate."""
    tag, certificate, _ = read_element(der, 0)
    if tag != SEQUENCE:
        raise SubjectError("not a certificate")
    fields = elements(elements(certificate)[0][1])  # the to-be-signed part
    if fields and fields[0][0] == 0xA0:  # an explicit version comes first
        fields = fields[1:]
    # serial number, signature algorithm, issuer, validity, subject
    if len(fields) < 5 or fields[4][0] != SEQUENCE:
        raise SubjectError("the certificate has no subject")
    return fields[4][1]


def attribute_value(name, tag, content):
    if tag not in STRING_TYPES:
        raise SubjectError("the subject's attribute %s is not text (ASN.1 tag 0x%02X): Windows' form of it "
                           "cannot be written" % (name, tag))
    try:
        return content.decode(STRING_TYPES[tag])
    except UnicodeDecodeError:
        raise SubjectError("the subject's attribute %s is not valid text of its type" % name) from None


def quoted(value):
    """A value as CertNameToStr writes it, quoted where it holds what separates names."""
    if value and (value[0] == " " or value[-1] == " " or QUOTED_WHEN_HELD & set(value)):
        return '"%s"' % value.replace('"', '""')
    return value


def relative_names(der):
    """The subject's relative names in their encoded order, each a list of its attributes as
    (Windows' name for the type, the value's text)."""
    found = []
    for tag, relative in elements(subject_name(der)):
        if tag != SET:
            raise SubjectError("the subject holds something other than relative names")
        attributes = []
        for attribute_tag, attribute in elements(relative):
            parts = elements(attribute)
            if attribute_tag != SEQUENCE or len(parts) != 2 or parts[0][0] != OBJECT_IDENTIFIER:
                raise SubjectError("the subject holds an attribute that is not a type and a value")
            identifier = dotted(parts[0][1])
            name = SHORT_NAMES.get(identifier, "OID." + identifier)
            attributes.append((name, attribute_value(name, *parts[1])))
        found.append(attributes)
    return found


def windows_form(der):
    """The subject of a DER certificate as CertNameToStr(CERT_X500_NAME_STR) writes it."""
    return ", ".join(" + ".join("%s=%s" % (name, quoted(value)) for name, value in attributes)
                     for attributes in reversed(relative_names(der)))


# A package manifest's Publisher, as the manifest schema (ST_Publisher) allows it: single-valued
# relative names only, by the names Windows writes.
PUBLISHER_NAME = r"(CN|L|O|OU|E|C|S|STREET|T|G|I|SN|DC|SERIALNUMBER|Description|PostalCode|POBox|Phone|X21Address" \
                 r"|dnQualifier|(OID\.(0|[1-9][0-9]*)(\.(0|[1-9][0-9]*))+))=(([^,+=\"<>#;])+|\".*\")"
PUBLISHER_FORM = re.compile(r"%s(, %s)*" % (PUBLISHER_NAME, PUBLISHER_NAME), re.DOTALL)


def publisher(der):
    """The subject as a package's Publisher: Windows' form, refused in words where the manifest
    schema cannot hold it (a multi-valued relative name, an empty value)."""
    for attributes in relative_names(der):
        if len(attributes) > 1:
            raise SubjectError("the subject's relative name %s holds more than one attribute, which a package's "
                               "Publisher cannot hold: sign with a certificate whose subject has one attribute "
                               "in each" % " + ".join(name for name, _ in attributes))
    text = windows_form(der)
    if not PUBLISHER_FORM.fullmatch(text):
        raise SubjectError("the subject %r is not of the form a package's Publisher takes" % text)
    return text


def der_of(pem_text):
    """The first certificate of a PEM text, as DER."""
    match = re.search(r"-----BEGIN CERTIFICATE-----(.*?)-----END CERTIFICATE-----", pem_text, re.DOTALL)
    if not match:
        raise SubjectError("no certificate in the PEM file")
    return base64.b64decode("".join(match.group(1).split()))


def publisher_of_file(path):
    """The Publisher for packages signed with the certificate in a PEM file."""
    with open(path, encoding="ascii") as pem:
        return publisher(der_of(pem.read()))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    try:
        print(publisher_of_file(sys.argv[1]))
    except SubjectError as error:
        sys.exit("certificate_subject.py: %s: %s" % (sys.argv[1], error))
