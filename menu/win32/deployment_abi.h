// The Windows Runtime interfaces of the package deployment service that the first menu's
// registration calls, declared by hand: mingw-w64 has no header for Windows.Management.Deployment
// or Windows.Foundation.Uri. Each interface lists every method of its published vtable, in order,
// so that the ones we call sit where Windows has them; a method we never call keeps its place
// with the arguments it takes, untyped.
//
// The IIDs and method orders are those of Microsoft's metadata (Windows.winmd), as the Rust
// `windows` crate's generated bindings carry them whole (microsoft/windows-rs:
// crates/libs/windows/src/Windows/Management/Deployment/mod.rs, .../ApplicationModel/mod.rs,
// .../Foundation/mod.rs, and windows-future, windows-collections for the generic interfaces).
// A parameterized interface's IID is computed from its signature by the Windows Runtime's rule:
// a version 5 UUID (SHA-1) of the signature in the namespace 11f47ad5-7b73-42c0-abae-878b1e16adee.
// Each such IID below follows the line "// signature: ..." that it was computed from (a test
// computes them again).
#pragma once

#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>
#include <inspectable.h>
#include <winstring.h>

#include "res/version.h"

namespace menu::win32::abi {

using Untyped = void*;

// Windows.Foundation.AsyncStatus
enum AsyncState : int { kStarted = 0, kCompleted = 1, kCanceled = 2, kError = 3 };

// Windows.Management.Deployment.RemovalOptions
constexpr unsigned kRemoveForAllUsers = 0x80000;

// Windows.Foundation.IAsyncInfo
constexpr GUID kIAsyncInfo = {0x00000036, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
struct IAsyncInfo : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Id(UINT32* id) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Status(AsyncState* status) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ErrorCode(HRESULT* code) = 0;
    virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
};

// Windows.Management.Deployment.IDeploymentResult
constexpr GUID kIDeploymentResult = {0x2563b9ae, 0xb77d, 0x4c1f, {0x8a, 0x7b, 0x20, 0xe6, 0xad, 0x51, 0x5e, 0xf3}};
struct IDeploymentResult : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_ErrorText(HSTRING* text) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ActivityId(GUID* id) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ExtendedErrorCode(HRESULT* code) = 0;
};

// IAsyncOperationWithProgress<DeploymentResult, DeploymentProgress>, what every deployment call
// gives back. Its generic interface is {b5d036d7-e297-498f-ba60-0289e76e23dd}.
// signature: pinterface({b5d036d7-e297-498f-ba60-0289e76e23dd};rc(Windows.Management.Deployment.DeploymentResult;{2563b9ae-b77d-4c1f-8a7b-20e6ad515ef3});struct(Windows.Management.Deployment.DeploymentProgress;enum(Windows.Management.Deployment.DeploymentProgressState;i4);u4))
constexpr GUID kIDeploymentOperation = {0x5a97aab7, 0xb6ea, 0x55ac, {0xa5, 0xdc, 0xd5, 0xb1, 0x64, 0xd9, 0x4e, 0x94}};
struct IDeploymentOperation : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE put_Progress(Untyped handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Progress(Untyped* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Completed(Untyped handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Completed(Untyped* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetResults(IDeploymentResult** result) = 0;
};

// Windows.Foundation.IUriRuntimeClass: only handed on, never called.
struct IUri : IInspectable {};
// Windows.Foundation.IUriRuntimeClassFactory, of the class Windows.Foundation.Uri
constexpr GUID kIUriFactory = {0x44a9796f, 0x723e, 0x4fdf, {0xa2, 0x18, 0x03, 0x3e, 0x75, 0xb0, 0xc0, 0x84}};
struct IUriFactory : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE CreateUri(HSTRING uri, IUri** made) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateWithRelativeUri(HSTRING base, HSTRING relative, IUri** made) = 0;
};

// The options of a staging and of an addition share their first eight methods, the external
// location's setter the eighth.
struct IPackageOptions : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_DependencyPackageUris(Untyped* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_TargetVolume(Untyped* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_TargetVolume(Untyped value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_OptionalPackageFamilyNames(Untyped* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_OptionalPackageUris(Untyped* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_RelatedPackageUris(Untyped* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ExternalLocationUri(IUri** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ExternalLocationUri(IUri* value) = 0;
};
// Windows.Management.Deployment.IStagePackageOptions and IAddPackageOptions
constexpr GUID kIStagePackageOptions = {0x0b110c9c, 0xb95d, 0x4c56, {0xbd, 0x36, 0x6d, 0x65, 0x68, 0x00, 0xd0, 0x6b}};
constexpr GUID kIAddPackageOptions = {0x05cee018, 0xf68f, 0x422b, {0x95, 0xa4, 0x66, 0x67, 0x9e, 0xc7, 0x7f, 0xc0}};

// Windows.ApplicationModel.IPackageId
constexpr GUID kIPackageId = {0x1adb665e, 0x37c7, 0x4790, {0x99, 0x80, 0xdd, 0x7a, 0xe7, 0x4e, 0x8b, 0xb2}};
struct IPackageId : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Name(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Version(Untyped version) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Architecture(Untyped architecture) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ResourceId(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Publisher(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_PublisherId(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_FullName(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_FamilyName(HSTRING* value) = 0;
};
// Windows.ApplicationModel.IPackage (first method only)
constexpr GUID kIPackage = {0x163c792f, 0xbd75, 0x413c, {0xbf, 0x23, 0xb1, 0xfe, 0x7b, 0x95, 0xd8, 0x25}};
struct IPackage : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Id(IPackageId** id) = 0;
};
// Windows.ApplicationModel.IPackageStatus: what keeps a package from being used, flag by flag.
constexpr GUID kIPackageStatus = {0x5fe74f71, 0xa365, 0x4c09, {0xa0, 0x2d, 0x04, 0x6d, 0x52, 0x5e, 0xa1, 0xda}};
struct IPackageStatus : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE VerifyIsOK(boolean* ok) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_NotAvailable(boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_PackageOffline(boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DataOffline(boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Disabled(boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_NeedsRemediation(boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_LicenseIssue(boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Modified(boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Tampered(boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DependencyIssue(boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Servicing(boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DeploymentInProgress(boolean* value) = 0;
};
// Windows.ApplicationModel.IPackage3 (Windows 10): the package's status and when it was installed
// for the account (a Windows.Foundation.DateTime: 100-nanosecond units since 1601, as a FILETIME).
constexpr GUID kIPackage3 = {0x5f738b61, 0xf86a, 0x4917, {0x93, 0xd1, 0xf1, 0xee, 0x9d, 0x3b, 0x35, 0xd9}};
struct IPackage3 : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Status(IPackageStatus** status) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_InstalledDate(INT64* universalTime) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAppListEntriesAsync(Untyped* operation) = 0;
};

// IIterator<Package> and IIterable<Package>, what the searches by family give back.
// signature: pinterface({6a79e863-4300-459a-9966-cbb660963ee1};rc(Windows.ApplicationModel.Package;{163c792f-bd75-413c-bf23-b1fe7b95d825}))
constexpr GUID kIPackageIterator = {0x0217f069, 0x025c, 0x5ee6, {0xa8, 0x7f, 0xe7, 0x82, 0xe3, 0xb6, 0x23, 0xae}};
struct IPackageIterator : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Current(IPackage** current) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_HasCurrent(boolean* has) = 0;
    virtual HRESULT STDMETHODCALLTYPE MoveNext(boolean* has) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMany(UINT32 capacity, IPackage** items, UINT32* count) = 0;
};
// signature: pinterface({faa585ea-6214-4217-afda-7f46de5869b3};rc(Windows.ApplicationModel.Package;{163c792f-bd75-413c-bf23-b1fe7b95d825}))
constexpr GUID kIPackageIterable = {0x69ad6aa7, 0x0c49, 0x5f27, {0xa5, 0xeb, 0xef, 0x4d, 0x59, 0x46, 0x7b, 0x6d}};
struct IPackageIterable : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE First(IPackageIterator** first) = 0;
};

// Windows.Management.Deployment.IPackageManager
constexpr GUID kIPackageManager = {0x9a7d4b65, 0x5e8f, 0x4fc7, {0xa2, 0xe5, 0x7f, 0x69, 0x25, 0xcb, 0x8b, 0x53}};
struct IPackageManager : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE AddPackageAsync(Untyped, Untyped, unsigned, Untyped*) = 0;
    virtual HRESULT STDMETHODCALLTYPE UpdatePackageAsync(Untyped, Untyped, unsigned, Untyped*) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemovePackageAsync(HSTRING, Untyped*) = 0;
    virtual HRESULT STDMETHODCALLTYPE StagePackageAsync(Untyped, Untyped, Untyped*) = 0;
    virtual HRESULT STDMETHODCALLTYPE RegisterPackageAsync(Untyped, Untyped, unsigned, Untyped*) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindPackages(Untyped*) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindPackagesByUserSecurityId(HSTRING, Untyped*) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindPackagesByNamePublisher(HSTRING, HSTRING, Untyped*) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindPackagesByUserSecurityIdNamePublisher(HSTRING, HSTRING, HSTRING, Untyped*) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindUsers(HSTRING, Untyped*) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPackageState(HSTRING, int) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindPackageByPackageFullName(HSTRING fullName, IPackage** found) = 0;
    virtual HRESULT STDMETHODCALLTYPE CleanupPackageForUserAsync(HSTRING, HSTRING, Untyped*) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindPackagesByPackageFamilyName(HSTRING family, IPackageIterable** found) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindPackagesByUserSecurityIdPackageFamilyName(HSTRING, HSTRING, Untyped*) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindPackageByUserSecurityIdPackageFullName(HSTRING user, HSTRING fullName,
                                                                                 IPackage** found) = 0;
};
// Windows.Management.Deployment.IPackageManager2 (first method only)
constexpr GUID kIPackageManager2 = {0xf7aad08d, 0x0840, 0x46f2, {0xb5, 0xd8, 0xca, 0xd4, 0x76, 0x93, 0xa0, 0x95}};
struct IPackageManager2 : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE RemovePackageWithOptionsAsync(HSTRING fullName, unsigned options,
                                                                    IDeploymentOperation** operation) = 0;
};
// Windows.Management.Deployment.IPackageManager6 (first method only)
constexpr GUID kIPackageManager6 = {0x0847e909, 0x53cd, 0x4e4f, {0x83, 0x2e, 0x57, 0xd1, 0x80, 0xf6, 0xe4, 0x47}};
struct IPackageManager6 : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE ProvisionPackageForAllUsersAsync(HSTRING family, IDeploymentOperation** operation) = 0;
};
// Windows.Management.Deployment.IPackageManager8
constexpr GUID kIPackageManager8 = {0xb8575330, 0x1298, 0x4ee2, {0x80, 0xee, 0x7f, 0x65, 0x9c, 0x5d, 0x27, 0x82}};
struct IPackageManager8 : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE DeprovisionPackageForAllUsersAsync(HSTRING family,
                                                                         IDeploymentOperation** operation) = 0;
};
// Windows.Management.Deployment.IPackageManager9 (its first four methods)
constexpr GUID kIPackageManager9 = {0x1aa79035, 0xcc71, 0x4b2e, {0x80, 0xa6, 0xc7, 0x04, 0x1d, 0x85, 0x79, 0xa7}};
struct IPackageManager9 : IInspectable {
    // An IVector<Package>; the registration reads it through IIterable<Package>.
    virtual HRESULT STDMETHODCALLTYPE FindProvisionedPackages(IInspectable** packages) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddPackageByUriAsync(IUri* package, IPackageOptions* options,
                                                           IDeploymentOperation** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE StagePackageByUriAsync(IUri* package, IPackageOptions* options,
                                                             IDeploymentOperation** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE RegisterPackageByUriAsync(IUri*, Untyped, IDeploymentOperation**) = 0;
};

// The runtime classes, by name (res/version.h).
constexpr wchar_t kPackageManagerClass[] = L"" MIREL_CLASS_PACKAGE_MANAGER;
constexpr wchar_t kStagePackageOptionsClass[] = L"" MIREL_CLASS_STAGE_PACKAGE_OPTIONS;
constexpr wchar_t kAddPackageOptionsClass[] = L"" MIREL_CLASS_ADD_PACKAGE_OPTIONS;
constexpr wchar_t kUriClass[] = L"" MIREL_CLASS_URI;

}  // namespace menu::win32::abi
