// The interfaces of Windows' package deployment service as the stand-in serves them, declared
// here on their own from Microsoft's metadata (Windows.winmd, as microsoft/windows-rs carries it:
// crates/libs/windows/src/Windows/Management/Deployment/mod.rs, .../ApplicationModel/mod.rs,
// .../Foundation/mod.rs, windows-future and windows-collections), never from the program's own
// declarations: a method the program calls from the wrong place, or an interface it asks for by a
// wrong IID, then reaches something else here and its test fails.
//
// Every interface lists all the methods of its vtable in Windows' order. The IIDs are kept as the
// text Microsoft publishes and read at start; those of parameterized interfaces were computed by
// the Windows Runtime's rule (a version 5 UUID of the signature in the namespace
// 11f47ad5-7b73-42c0-abae-878b1e16adee) from the signature beside each.
#pragma once

#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>
#include <inspectable.h>
#include <winstring.h>

namespace served {

using Any = void*;

// Windows.Foundation.AsyncStatus: Started, Completed, Canceled, Error.
enum Status : int { Started = 0, Completed = 1, Canceled = 2, Error = 3 };

constexpr wchar_t kAsyncInfo[] = L"{00000036-0000-0000-C000-000000000046}";
struct AsyncInfo : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE Id(UINT32* id) = 0;
    virtual HRESULT STDMETHODCALLTYPE CurrentStatus(Status* status) = 0;
    virtual HRESULT STDMETHODCALLTYPE ErrorCode(HRESULT* code) = 0;
    virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
};

constexpr wchar_t kDeploymentResult[] = L"{2563B9AE-B77D-4C1F-8A7B-20E6AD515EF3}";
struct DeploymentResult : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE ErrorText(HSTRING* text) = 0;
    virtual HRESULT STDMETHODCALLTYPE ActivityId(GUID* id) = 0;
    virtual HRESULT STDMETHODCALLTYPE ExtendedErrorCode(HRESULT* code) = 0;
};

// IAsyncOperationWithProgress<DeploymentResult, DeploymentProgress>:
// pinterface({b5d036d7-e297-498f-ba60-0289e76e23dd};rc(Windows.Management.Deployment.DeploymentResult;{2563b9ae-b77d-4c1f-8a7b-20e6ad515ef3});struct(Windows.Management.Deployment.DeploymentProgress;enum(Windows.Management.Deployment.DeploymentProgressState;i4);u4))
constexpr wchar_t kDeploymentOperation[] = L"{5A97AAB7-B6EA-55AC-A5DC-D5B164D94E94}";
struct DeploymentOperation : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE SetProgress(Any handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE Progress(Any* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCompleted(Any handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE Completed(Any* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetResults(DeploymentResult** result) = 0;
};

// Windows.Foundation.IUriRuntimeClass: the stand-in knows its own Uri objects by a private IID.
constexpr wchar_t kUriRuntimeClassFactory[] = L"{44A9796F-723E-4FDF-A218-033E75B0C084}";
struct UriRuntimeClassFactory : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE CreateUri(HSTRING uri, IInspectable** made) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateWithRelativeUri(HSTRING base, HSTRING relative, IInspectable** made) = 0;
};

// IStagePackageOptions and IAddPackageOptions: the first eight methods, the same in both.
constexpr wchar_t kStagePackageOptions[] = L"{0B110C9C-B95D-4C56-BD36-6D656800D06B}";
constexpr wchar_t kAddPackageOptions[] = L"{05CEE018-F68F-422B-95A4-66679EC77FC0}";
struct PackageOptions : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE DependencyPackageUris(Any* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE TargetVolume(Any* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTargetVolume(Any value) = 0;
    virtual HRESULT STDMETHODCALLTYPE OptionalPackageFamilyNames(Any* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE OptionalPackageUris(Any* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE RelatedPackageUris(Any* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE ExternalLocationUri(IInspectable** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetExternalLocationUri(IInspectable* value) = 0;
};

constexpr wchar_t kPackageId[] = L"{1ADB665E-37C7-4790-9980-DD7AE74E8BB2}";
struct PackageId : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE Name(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE Version(Any value) = 0;
    virtual HRESULT STDMETHODCALLTYPE Architecture(Any value) = 0;
    virtual HRESULT STDMETHODCALLTYPE ResourceId(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE Publisher(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE PublisherId(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE FullName(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE FamilyName(HSTRING* value) = 0;
};

// Windows.ApplicationModel.IPackage: its first method (the stand-in serves no other).
constexpr wchar_t kPackage[] = L"{163C792F-BD75-413C-BF23-B1FE7B95D825}";
struct Package : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE Id(PackageId** id) = 0;
};

// Windows.ApplicationModel.IPackageStatus: VerifyIsOK, then each flag's getter.
constexpr wchar_t kPackageStatus[] = L"{5FE74F71-A365-4C09-A02D-046D525EA1DA}";
struct PackageStatus : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE VerifyIsOK(boolean* ok) = 0;
    virtual HRESULT STDMETHODCALLTYPE NotAvailable(boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE PackageOffline(boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE DataOffline(boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE Disabled(boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE NeedsRemediation(boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE LicenseIssue(boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE Modified(boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE Tampered(boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE DependencyIssue(boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE Servicing(boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE DeploymentInProgress(boolean* value) = 0;
};

// Windows.ApplicationModel.IPackage3: Status, InstalledDate (a Windows.Foundation.DateTime, one
// INT64 of 100-nanosecond units since 1601), GetAppListEntriesAsync.
constexpr wchar_t kPackage3[] = L"{5F738B61-F86A-4917-93D1-F1EE9D3B35D9}";
struct Package3 : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE Status(PackageStatus** status) = 0;
    virtual HRESULT STDMETHODCALLTYPE InstalledDate(INT64* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAppListEntriesAsync(Any* operation) = 0;
};

// pinterface({6a79e863-4300-459a-9966-cbb660963ee1};rc(Windows.ApplicationModel.Package;{163c792f-bd75-413c-bf23-b1fe7b95d825}))
constexpr wchar_t kPackageIterator[] = L"{0217F069-025C-5EE6-A87F-E782E3B623AE}";
struct PackageIterator : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE Current(Package** current) = 0;
    virtual HRESULT STDMETHODCALLTYPE HasCurrent(boolean* has) = 0;
    virtual HRESULT STDMETHODCALLTYPE MoveNext(boolean* has) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMany(UINT32 capacity, Package** items, UINT32* count) = 0;
};
// pinterface({faa585ea-6214-4217-afda-7f46de5869b3};rc(Windows.ApplicationModel.Package;{163c792f-bd75-413c-bf23-b1fe7b95d825}))
constexpr wchar_t kPackageIterable[] = L"{69AD6AA7-0C49-5F27-A5EB-EF4D59467B6D}";
struct PackageIterable : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE First(PackageIterator** first) = 0;
};
// IVector<Package>, what FindProvisionedPackages gives; every IVector<T> is also an IIterable<T>.
// pinterface({913337e9-11a1-4345-a3a2-4e7f956e222d};rc(Windows.ApplicationModel.Package;{163c792f-bd75-413c-bf23-b1fe7b95d825}))
constexpr wchar_t kPackageVector[] = L"{D1BB509E-6989-5C69-B1FF-D1702FE8ACA3}";
struct PackageVector : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE GetAt(UINT32 index, Package** item) = 0;
    virtual HRESULT STDMETHODCALLTYPE Size(UINT32* size) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetView(Any* view) = 0;
    virtual HRESULT STDMETHODCALLTYPE IndexOf(Package* item, UINT32* index, boolean* found) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetAt(UINT32 index, Package* item) = 0;
    virtual HRESULT STDMETHODCALLTYPE InsertAt(UINT32 index, Package* item) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveAt(UINT32 index) = 0;
    virtual HRESULT STDMETHODCALLTYPE Append(Package* item) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveAtEnd() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clear() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMany(UINT32 start, UINT32 capacity, Package** items, UINT32* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReplaceAll(UINT32 count, Package** items) = 0;
};

// Windows.Management.Deployment.IPackageManager, all sixteen methods.
constexpr wchar_t kPackageManager1[] = L"{9A7D4B65-5E8F-4FC7-A2E5-7F6925CB8B53}";
struct PackageManager1 : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE AddPackageAsync(Any uri, Any dependencies, unsigned options, Any* operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE UpdatePackageAsync(Any uri, Any dependencies, unsigned options, Any* operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemovePackageAsync(HSTRING fullName, Any* operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE StagePackageAsync(Any uri, Any dependencies, Any* operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE RegisterPackageAsync(Any uri, Any dependencies, unsigned options, Any* operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindPackages(Any* packages) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindPackagesByUserSecurityId(HSTRING user, Any* packages) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindPackagesByNamePublisher(HSTRING name, HSTRING publisher, Any* packages) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindPackagesByUserSecurityIdNamePublisher(HSTRING user, HSTRING name,
                                                                                HSTRING publisher, Any* packages) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindUsers(HSTRING fullName, Any* users) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPackageState(HSTRING fullName, int state) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindPackageByPackageFullName(HSTRING fullName, Package** package) = 0;
    virtual HRESULT STDMETHODCALLTYPE CleanupPackageForUserAsync(HSTRING name, HSTRING user, Any* operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindPackagesByPackageFamilyName(HSTRING family, PackageIterable** packages) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindPackagesByUserSecurityIdPackageFamilyName(HSTRING user, HSTRING family,
                                                                                    Any* packages) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindPackageByUserSecurityIdPackageFullName(HSTRING user, HSTRING fullName,
                                                                                 Package** package) = 0;
};

// IPackageManager2 (its first method), 6 (its first three), 8 and 9 (its first four).
constexpr wchar_t kPackageManager2[] = L"{F7AAD08D-0840-46F2-B5D8-CAD47693A095}";
struct PackageManager2 : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE RemovePackageWithOptionsAsync(HSTRING fullName, unsigned options,
                                                                    DeploymentOperation** operation) = 0;
};
constexpr wchar_t kPackageManager6[] = L"{0847E909-53CD-4E4F-832E-57D180F6E447}";
struct PackageManager6 : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE ProvisionPackageForAllUsersAsync(HSTRING family, DeploymentOperation** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddPackageByAppInstallerFileAsync(Any file, int options, Any volume,
                                                                        Any* operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE RequestAddPackageByAppInstallerFileAsync(Any file, int options, Any volume,
                                                                               Any* operation) = 0;
};
constexpr wchar_t kPackageManager8[] = L"{B8575330-1298-4EE2-80EE-7F659C5D2782}";
struct PackageManager8 : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE DeprovisionPackageForAllUsersAsync(HSTRING family,
                                                                         DeploymentOperation** operation) = 0;
};
constexpr wchar_t kPackageManager9[] = L"{1AA79035-CC71-4B2E-80A6-C7041D8579A7}";
struct PackageManager9 : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE FindProvisionedPackages(PackageVector** packages) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddPackageByUriAsync(IInspectable* uri, PackageOptions* options,
                                                           DeploymentOperation** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE StagePackageByUriAsync(IInspectable* uri, PackageOptions* options,
                                                             DeploymentOperation** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE RegisterPackageByUriAsync(IInspectable* uri, Any options,
                                                                DeploymentOperation** operation) = 0;
};

// An IID from the text above.
inline GUID Iid(const wchar_t* text) {
    GUID iid = {};
    ::IIDFromString(text, &iid);
    return iid;
}

}  // namespace served
