# Windows 11's first menu: registers and takes away the sparse package (mirel-menu.msix) that
# declares MirelMenu.dll's command, for the setup program and the x64 package alike. Run by 64-bit
# Windows PowerShell 5.1 with -File and named parameters, so that no path is ever pasted into
# PowerShell text:
#
#   first-menu.ps1 -Step Register|RegisterForUser|Unregister -Folder <menu folder>
#                  -Package <menu folder>\mirel-menu.msix -FamilyName <package family name>
#                  -VerbKey HKLM:\Software\Classes\Directory\shell\Tovesk
#
# Register (as the system): takes any earlier registration away, stages the package with the menu
#   folder as its external location, provisions the staged package for every account, and hides
#   the classic verb (LegacyDisable) so that "Show more options" does not show the command twice.
# RegisterForUser (as the installing user, once Register is done): registers it for that user at
#   once, with the same external location, so the command needs no new sign-in.
# Unregister: takes the provisioning and every account's registration away and shows the classic
#   verb again.
# Exit code 0 when the step is done. Otherwise the reason is written to the error stream, what
# the step did is taken back, and the exit code is 1.
#
# A package with an external location is provisioned by staging it with that location and then
# provisioning the staged package by its family name; Add-AppxProvisionedPackage -PackagePath
# takes no external location. Documented at:
#   https://learn.microsoft.com/windows/apps/desktop/modernize/grant-identity-to-nonpackaged-apps
#   https://learn.microsoft.com/uwp/api/windows.management.deployment.packagemanager.stagepackagebyuriasync
#   https://learn.microsoft.com/uwp/api/windows.management.deployment.stagepackageoptions.externallocationuri
#   https://learn.microsoft.com/uwp/api/windows.management.deployment.packagemanager.provisionpackageforallusersasync
#   https://learn.microsoft.com/uwp/api/windows.management.deployment.addpackageoptions.externallocationuri
#   https://learn.microsoft.com/powershell/module/dism/remove-appxprovisionedpackage
#   https://learn.microsoft.com/powershell/module/appx/remove-appxpackage
param(
    [Parameter(Mandatory = $true)][ValidateSet('Register', 'RegisterForUser', 'Unregister')][string] $Step,
    [Parameter(Mandatory = $true)][string] $Folder,
    [Parameter(Mandatory = $true)][string] $Package,
    [Parameter(Mandatory = $true)][string] $FamilyName,
    [Parameter(Mandatory = $true)][string] $VerbKey
)
$ErrorActionPreference = 'Stop'
Set-StrictMode -Version 2.0
# The package's name is its family name up to the publisher's id.
$PackageName = $FamilyName.Substring(0, $FamilyName.LastIndexOf('_'))

# Windows PowerShell 5.1 reaches the deployment API as WinRT types; its asynchronous operations
# are awaited as .NET tasks.
Add-Type -AssemblyName System.Runtime.WindowsRuntime
$null = [Windows.Management.Deployment.PackageManager, Windows.Management.Deployment, ContentType = WindowsRuntime]
$AsTask = [System.WindowsRuntimeSystemExtensions].GetMethods() | Where-Object {
    $_.Name -eq 'AsTask' -and $_.GetParameters().Count -eq 1 -and
    $_.GetParameters()[0].ParameterType.Name -eq 'IAsyncOperationWithProgress`2' } | Select-Object -First 1

# Waits for one deployment operation; throws with the system's own reason when it fails.
function Wait-Deployment($Operation, [string] $What) {
    $task = $AsTask.MakeGenericMethod([Windows.Management.Deployment.DeploymentResult],
                                      [Windows.Management.Deployment.DeploymentProgress]).Invoke($null, @($Operation))
    try {
        $task.Wait() | Out-Null
    } catch {
        throw "${What}: $($_.Exception.InnerException.Message)"
    }
    $result = $task.Result
    if ($null -ne $result.ExtendedErrorCode) {
        throw ("{0}: {1} (0x{2:X8})" -f $What, $result.ErrorText, $result.ExtendedErrorCode.HResult)
    }
}

function Remove-MenuPackage {
    Get-AppxProvisionedPackage -Online | Where-Object { $_.DisplayName -eq $PackageName } |
        Remove-AppxProvisionedPackage -Online | Out-Null
    Get-AppxPackage -AllUsers -Name $PackageName | Remove-AppxPackage -AllUsers
}

function Hide-ClassicVerb {
    New-ItemProperty -Path $VerbKey -Name LegacyDisable -Value '' -PropertyType String -Force | Out-Null
}

function Show-ClassicVerb {
    Remove-ItemProperty -Path $VerbKey -Name LegacyDisable -ErrorAction SilentlyContinue
}

# Everything of the package taken away, as far as it goes; the first failure is thrown after the rest was tried.
function Undo-Registration {
    $failure = $null
    try { Remove-MenuPackage } catch { $failure = $_ }
    try { Show-ClassicVerb } catch { if ($null -eq $failure) { $failure = $_ } }
    if ($null -ne $failure) { throw $failure }
}

function Register-ForEveryAccount {
    Remove-MenuPackage
    $manager = New-Object Windows.Management.Deployment.PackageManager
    $options = New-Object Windows.Management.Deployment.StagePackageOptions
    $options.ExternalLocationUri = [uri] $Folder
    Wait-Deployment $manager.StagePackageByUriAsync([uri] $Package, $options) 'Staging the package'
    Wait-Deployment $manager.ProvisionPackageForAllUsersAsync($FamilyName) 'Provisioning the package for every account'
    Hide-ClassicVerb
}

# Only once the machine's registration is in place, which the classic verb's LegacyDisable tells.
function Register-ForThisUser {
    if (-not (Get-ItemProperty -Path $VerbKey -Name LegacyDisable -ErrorAction SilentlyContinue)) { return }
    $manager = New-Object Windows.Management.Deployment.PackageManager
    $options = New-Object Windows.Management.Deployment.AddPackageOptions
    $options.ExternalLocationUri = [uri] $Folder
    Wait-Deployment $manager.AddPackageByUriAsync([uri] $Package, $options) 'Registering the package for this user'
}

try {
    switch ($Step) {
        'Register' {
            try {
                Register-ForEveryAccount
            } catch {
                $reason = $_
                try { Undo-Registration } catch { Write-Error "Taking the registration back: $_" -ErrorAction Continue }
                throw $reason
            }
        }
        'RegisterForUser' { Register-ForThisUser }
        'Unregister' { Undo-Registration }
    }
    exit 0
} catch {
    Write-Error "first-menu.ps1 -Step ${Step}: $_" -ErrorAction Continue
    exit 1
}
